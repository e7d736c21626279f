// libFuzzer target that holds the model file reader to the oracle (tests/oracle), a second reader
// written from the reader's stated rules that shares no code with it: every input is written to a
// file and loaded by both into fresh records, and the lines printed and every point of both lists
// must be the same, bit for bit. A difference aborts, which libFuzzer reports as a crash, with the
// difference on standard error.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model_reader_oracle.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    openScratchFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string difference = readerDifference(writeScratchFile(data, size));
    if (!difference.empty()) {
        std::fprintf(stderr, "the model reader differs from the oracle: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
