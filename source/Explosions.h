// Placed bombs and their particle bursts.
#ifndef EXPLOSIONS_H
#define EXPLOSIONS_H

#include <vector>

#include "Basics.h"

class Explosion {
public:
    float centreX;  // where the bomb was put down
    float centreY;
    float centreZ;
    float radius;               // reach of the stop box beyond the centre
    int numParticles;           // count asked for; the lists hold at least one particle
    pointListNode* particles;   // current particle positions
    pointListNode* directions;  // each particle's step per update, same order as particles
    float color[3];             // red, green, blue
    int isUpdating;             // 1 while the particles fly
    int exploded;               // 0 until set off, then 1 for good

    Explosion();
    Explosion(float cX, float cY, float cZ, int numParts, float r, float g, float b, float rad);
    // NOTE: frees nothing: the lists are freed by wipe, which explosionCleanUp calls at exit.
    ~Explosion();
    // The lists have one holder: an explosion is never copied or assigned, and a move takes the
    // lists and leaves other with none, so that Explosions can hold explosions by value.
    Explosion(const Explosion&) = delete;
    Explosion& operator=(const Explosion&) = delete;
    Explosion(Explosion&& other) noexcept;
    void updateParticles();
    void draw();
    void wipe();
};

extern std::vector<Explosion> Explosions;  // every bomb put down, in the order placed

void makeNewExplosion(float cxX, float cyY, float czZ, int numPartis, float rd, float gn, float bu, float radi);
// Sets off every placed bomb, each with one white flash and one scene frame.
void Explode();
void updateExplosions();
void drawExplosions();
// Exit handler: frees every explosion's lists.
void explosionCleanUp();

#endif
