// The C library's rand as glibc makes it, so that the browser build draws from a seed the very
// numbers that the desktop program draws from it (each bomb's particles are drawn from the clock).
#ifndef RANDOM_H
#define RANDOM_H

#include <cstdint>

// glibc's random() generator, which its rand() is: an additive feedback generator of 31 words,
// r[i] = r[i - 3] + r[i - 31], whose words are filled from the seed by multiplying by 16807
// modulo 2^31 - 1, and which skips its first 310 results.
class GlibcRandom {
public:
    explicit GlibcRandom(unsigned seed = 1) { reseed(seed); }
    void reseed(unsigned seed);
    // The next number, 0 to 2^31 - 1.
    int next();

private:
    static constexpr int kWords = 31;
    static constexpr int kSeparation = 3;
    int32_t words_[kWords];
    int front_;  // the word that takes the sum
    int rear_;   // the word added to it
};

#endif
