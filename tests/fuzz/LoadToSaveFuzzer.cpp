// libFuzzer target for the whole input path: whatever bytes arrive are taken
// through the app's own load, detection, validation, generation and writing.

#include "InputPath.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    inputpath::run (data, size);
    return 0;
}
