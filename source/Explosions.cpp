/*
 * Keeps every bomb and its particle burst: makeNewExplosion moves a new Explosion with a random
 * particle count into Explosions, Explode sets bombs off, and each normal frame steps the flying
 * particles and draws them. Particles and directions are walked in step, node by node.
 */
#include "Explosions.h"

#include <GL/glut.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <utility>

#include "GLFunctions.h"
#include "Interface.h"

// Held by value: when push_back grows the vector it moves the explosions, which hands over the
// list pointers without copying any node.
std::vector<Explosion> Explosions;

namespace {

constexpr double kParticleRadius = 0.2;
constexpr int kParticleSlices = 2;
constexpr int kParticleStacks = 2;
constexpr int kMaxRandomParticles = 50;  // a new bomb gets rand() % 50 particles

struct Step {
    float x, y, z;
};

// One particle step: per axis a sign draw, then a magnitude draw of 0 to 0.09, halved.
float stepComponent()
{
    // isNeg is -0.5 or 0.5; with a sign draw of 0 and a magnitude draw of 0.06 the component is
    // -0.03, so every component lies between -0.045 and 0.045.
    float isNeg = static_cast<float>(rand() % 2) - 0.5f;
    float magnitude = static_cast<float>((rand() % 10) / 100.0);
    return magnitude * isNeg;
}

Step drawStep()
{
    Step step;
    step.x = stepComponent();
    step.y = stepComponent();
    step.z = stepComponent();
    return step;
}

void seedFromClock()
{
    // Reseeding restarts rand's sequence, so explosions made within the same second of clock time
    // get the same draws.
    srand(static_cast<unsigned>(time(nullptr)));
}

// True when p lies on or beyond the box -bound .. bound.
bool outside(float p, float bound)
{
    return p >= bound || p <= -bound;
}

}  // namespace

Explosion::Explosion()
    : centreX(0), centreY(0), centreZ(0), radius(0), numParticles(0), particles(nullptr),
      directions(nullptr), color{0, 0, 0}, isUpdating(0), exploded(0)
{
    std::cout << "Cant spawn an explosion with no parameters!\n";
}

Explosion::Explosion(float cX, float cY, float cZ, int numParts, float r, float g, float b, float rad)
{
    exploded = 0;
    centreX = cX;
    centreY = cY;
    centreZ = cZ;
    radius = rad;
    numParticles = numParts;

    // Every particle starts at the centre; a count of 0 still yields one particle and one
    // direction, since each list's first node is made before its loop.
    particles = makepointList(cX, cY, cZ);
    pointListNode* particleTail = particles;
    for (int i = 1; i < numParts; ++i) {
        particleTail->next = makepointList(cX, cY, cZ);
        particleTail = particleTail->next;
    }

    seedFromClock();
    Step first = drawStep();
    directions = makepointList(first.x, first.y, first.z);
    pointListNode* directionTail = directions;
    for (int i = 0; i < numParts - 1; ++i) {
        Step step = drawStep();
        std::cout << "Particle " << i << "'s Direction is " << step.x << "," << step.y << "," << step.z << "\n";
        directionTail->next = makepointList(step.x, step.y, step.z);
        directionTail = directionTail->next;
    }

    color[0] = r;
    color[1] = g;
    color[2] = b;
    isUpdating = 0;
}

Explosion::Explosion(Explosion&& other) noexcept
    : centreX(other.centreX), centreY(other.centreY), centreZ(other.centreZ), radius(other.radius),
      numParticles(other.numParticles), particles(other.particles),
      directions(other.directions), color{other.color[0], other.color[1], other.color[2]}, isUpdating(other.isUpdating),
      exploded(other.exploded)
{
    other.particles = nullptr;
    other.directions = nullptr;
}

Explosion::~Explosion() {}

void Explosion::updateParticles()
{
    if (isUpdating == 0)
        return;
    // The box is centred on the origin, not on the bomb: centreX -3 and radius 2 give boundX 5, so
    // a particle may travel 2 units toward -X but 8 toward +X.
    const float boundX = std::fabs(radius) + std::fabs(centreX);
    const float boundY = std::fabs(radius) + std::fabs(centreY);
    const float boundZ = std::fabs(radius) + std::fabs(centreZ);
    pointListNode* particle = particles;
    pointListNode* step = directions;
    for (; particle != nullptr && step != nullptr; particle = particle->next, step = step->next) {
        particle->x += step->x;
        particle->y += step->y;
        particle->z += step->z;
        // The test looks one step ahead of the new position; the loop still moves the remaining
        // particles in this update after isUpdating drops to 0.
        const float testX = particle->x + step->x;
        const float testY = particle->y + step->y;
        const float testZ = particle->z + step->z;
        // The whole burst stops once any particle is a step away from the box around the origin.
        if (outside(testX, boundX) || outside(testY, boundY) || outside(testZ, boundZ))
            isUpdating = 0;
    }
}

void Explosion::draw()
{
    const GLfloat colour[4] = {color[0], color[1], color[2], 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
    // The bomb shows only until set off; the particles are drawn from the start, all at the centre
    // until the first update.
    if (exploded == 0) {
        glPushMatrix();
        glTranslatef(centreX, centreY, centreZ);
        bomb.DrawObject();
        glPopMatrix();
    }
    for (pointListNode* particle = particles; particle != nullptr; particle = particle->next) {
        glPushMatrix();
        glTranslatef(particle->x, particle->y, particle->z);
        glutSolidSphere(kParticleRadius, kParticleSlices, kParticleStacks);
        glPopMatrix();
    }
}

void Explosion::wipe()
{
    destroypointList(directions);
    destroypointList(particles);
    std::cout << "Destroyed Explosion\n";
}

void makeNewExplosion(float cxX, float cyY, float czZ, int numPartis, float rd, float gn, float bu, float radi)
{
    (void)numPartis;  // the count is drawn here
    seedFromClock();
    int count = rand() % kMaxRandomParticles;
    Explosion explosion(cxX, cyY, czZ, count, rd, gn, bu, radi);
    Explosions.push_back(std::move(explosion));
}

void Explode()
{
    const GLfloat kFlash[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    // Each bomb gets its own white clear and swap, then a full DrawGLScene frame drawn while its
    // isUpdating is still 0, so its particles first move in the frame after; bombs set off earlier
    // in this loop already move in that frame.
    for (size_t i = 0; i < Explosions.size(); ++i) {
        if (Explosions[i].exploded != 0)
            continue;
        glClearColor(kFlash[0], kFlash[1], kFlash[2], kFlash[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearColor(kSceneClearColour[0], kSceneClearColour[1], kSceneClearColour[2], kSceneClearColour[3]);
        glutSwapBuffers();
        DrawGLScene();
        Explosions[i].exploded = 1;
        Explosions[i].isUpdating = 1;
    }
}

void updateExplosions()
{
    for (Explosion& explosion : Explosions)
        explosion.updateParticles();
}

void drawExplosions()
{
    for (Explosion& explosion : Explosions)
        explosion.draw();
}

void explosionCleanUp()
{
    for (Explosion& explosion : Explosions)
        explosion.wipe();
}
