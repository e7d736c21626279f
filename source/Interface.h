// The workbench: hot areas, models, palette, tool drawing, hover and click dispatch,
// pen mixing, plates and snapshots.
#ifndef INTERFACE_H
#define INTERFACE_H

#include <vector>

#include "OBJFunctions.h"

// A colour, each channel 0 to 1.
struct mypen {
    float red;
    float green;
    float blue;
};

// An open rectangle on the ground plane (X/Z) that outlines itself when a tested point is inside.
class hotArea {
public:
    float width;   // extent along X from x
    float height;  // extent along Z from z
    int ID;        // running number, a number of its own, or 99999
    float x;       // corner with the smallest coordinates
    float z;

    hotArea();
    hotArea(float xx, float zz, float nwidth, float nheight);
    hotArea(float xx, float zz, float nwidth, float nheight, int nuID);
    // 1 when (cX, cZ) lies strictly inside; then the outline has been drawn and shown.
    int Check(float cX, float cZ);
    void Move(float offX, float offY, float offZ);
};

extern mypen pen;  // the current pen colour

// --- Models ---
extern OBJFile hand, holdinghand, paintBucket, paintLevel, waterPot, waterBlob, modelPlate, heightPole, heightBlock,
    saveFolder, bomb, plunger, land, coins, treetrunk, treeleaves;

// --- Palette: red, green, blue, alpha ---
extern float RED[4], GOLD[4], VRED[4], BOMB[4], GREEN[4], BLUE[4], WHITE[4], BLACK[4], BLACK2[4], GLASS[4], WATER[4],
    WATER2[4], WATER3[4], PLATE[4], DIRT[4], LEAF[4], TRUNK[4], handcolor[4], bucket[4];

// --- Hot areas of the tools ---
extern hotArea RedPot, GreenPot, BluePot, WhitePot, BlackPot, WaterPot, heightPoleArea, PlateStack, BigPlate,
    SaveFolder, bombPile, plungerArea;

// --- Furniture: where the tools stand that the hot areas above make clickable (world units) ---
struct Place {
    float x, y, z;
};
constexpr Place kBenchStart = {-11, 0.8f, -8};  // the bench row's first bucket, red; the row runs along +Z
constexpr float kBucketStep = 3;  // bucket to bucket (red, green, blue, white, black), then to the water pot
constexpr float kChestStep = 4;   // water pot to save chest
constexpr Place kBombPile = {14, 0, 5};
constexpr Place kPlunger = {14, 0, 3};
constexpr Place kHeightPole = {4, 0.2f, 0};
constexpr float kHandLift = 0.2f;     // the hand and the height block are drawn this far above the hand height
constexpr float kStackPlateY = 0.4f;  // the plate on the stack, centred on PlateStack's area
constexpr float kPlateSize = 2;       // a plate's area, square: the plate stack's and those of makePlate

extern std::vector<hotArea> Plates;  // plate areas added by makePlate
extern int savecount;                // snapshots taken since start

// Start values, the sixteen models and the image library; called once before the window exists.
void initInterface();
void drawInterface();
// Hover test: 1 when (x, z) is over the height pole, the plate stack or the save chest.
int checkMouseOver(float x, float z);
// Click dispatch for button 1 (left) or 2 (right); 1 when some area took the click.
int checkClick(float x, float z, int button);
// Mixes the pen with pot code 1 red, 2 green, 3 blue, 4 white, 5 black.
void updatePenColor(int rgb);
void dropPlate(float xx, float zz);
void makePlate(float xx, float zz);
// Saves a TIFF snapshot under Renders; dOP non-zero draws the snapshot frame first.
void writeShot(int dOP);

#endif
