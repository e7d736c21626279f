/*
 * Fills the words from the seed and then steps them in place: next adds the word three behind into
 * the word it overwrites.
 */
#include "Random.h"

void GlibcRandom::reseed(unsigned seed)
{
    // A zero seed would fill every word with zero, and every sum after it would stay zero.
    if (seed == 0)
        seed = 1;
    words_[0] = static_cast<int32_t>(seed);
    int32_t word = words_[0];
    for (int i = 1; i < kWords; ++i) {
        // 16807 * word % (2^31 - 1), without overflowing 31 bits (for a word that the seed has not
        // made negative).
        const int64_t high = word / 127773;
        const int64_t low = word % 127773;
        word = static_cast<int32_t>(16807 * low - 2836 * high);
        if (word < 0)
            word += 2147483647;
        words_[i] = word;
    }
    front_ = kSeparation;
    rear_ = 0;
    for (int i = 0; i < kWords * 10; ++i)
        next();
}

int GlibcRandom::next()
{
    const uint32_t sum = static_cast<uint32_t>(words_[front_]) + static_cast<uint32_t>(words_[rear_]);
    words_[front_] = static_cast<int32_t>(sum);
    front_ = (front_ + 1) % kWords;
    rear_ = (rear_ + 1) % kWords;
    // The sum wraps modulo 2^32 as unsigned, and dropping its low bit leaves 0 to 2^31 - 1.
    return static_cast<int>(sum >> 1);
}
