#include "SnapshotName.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace {

constexpr std::string_view kPrefix = kSnapshotPrefix;
static_assert(kPrefix.substr(0, 2) == "./" && kPrefix.substr(2, std::size(kRendersDir) - 1) == kRendersDir &&
                  kPrefix[std::size(kRendersDir) + 1] == '/',
              "snapshots are named into kRendersDir");

// The local time of day of when as hh:mm:ss, or empty when it cannot be told.
std::string timeOfDay(time_t when)
{
    tzset();  // as ctime and localtime do, so that the time zone is the environment's of the moment
    tm local;
    char text[sizeof "hh:mm:ss"];
    if (localtime_r(&when, &local) == nullptr || strftime(text, sizeof text, "%H:%M:%S", &local) == 0)
        return "";
    return text;
}

}  // namespace

std::string snapshotName(int number, time_t when)
{
    return kSnapshotPrefix + std::to_string(number) + "_" + timeOfDay(when) + ".tiff";
}

size_t nameStart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string withoutColons(std::string path)
{
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(nameStart(path)), path.end(), ':', '-');
    return path;
}
