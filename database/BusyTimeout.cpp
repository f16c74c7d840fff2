// The wait for another writer, from the environment, refused when it is not a number in range.
#include "database/BusyTimeout.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "database/DatabaseError.h"

namespace database {

int BusyTimeoutFromText(const char* text) {
    // A variable set to nothing counts as unset and is not refused as a bad number.
    if (!text || !*text) return kDefaultBusyTimeoutMs;
    long long value = -1;
    const char* end = text + std::strlen(text);
    const auto parsed = std::from_chars(text, end, value);
    // Parsing must consume the whole text: "5000ms" stops at the m and is refused, as are " 5000"
    // and "+5000", since from_chars skips no blanks and takes no plus sign. Digits too many for
    // long long fail through ec, and the range check makes the narrowing to int lossless.
    if (parsed.ec == std::errc() && parsed.ptr == end && value >= 0 && value <= kMaxBusyTimeoutMs) {
        return static_cast<int>(value);
    }
    throw DatabaseError(ErrorKind::Other, 0,
                        std::string("环境变量 ") + kBusyTimeoutVariable + " 的值“" + text +
                            "”无效：应为 0 到 " + std::to_string(kMaxBusyTimeoutMs) +
                            " 之间的整数（毫秒）；不设置时为 " +
                            std::to_string(kDefaultBusyTimeoutMs) + " 毫秒");
}

int BusyTimeoutMs() {
    return BusyTimeoutFromText(std::getenv(kBusyTimeoutVariable));
}

}  // namespace database
