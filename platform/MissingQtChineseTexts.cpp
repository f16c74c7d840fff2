// The file dialog's names that Qt's Chinese translation does not give, or gives as a word a user
// would not expect.
#include "platform/MissingQtChineseTexts.h"

#include <cstring>

namespace platform {
namespace {

struct OwnText {
    const char* context;
    const char* source;
    const char* chinese;
};

// Qt 6 moved the kinds of files to QAbstractFileIconProvider, which its Chinese translation does
// not know yet; "体积" is a solid's volume, not a file's size.
constexpr OwnText kOwnTexts[] = {
    {"QAbstractFileIconProvider", "Folder", "文件夹"},
    {"QAbstractFileIconProvider", "File", "文件"},
    {"QAbstractFileIconProvider", "%1 File", "%1 文件"},
    {"QAbstractFileIconProvider", "Drive", "驱动器"},
    {"QAbstractFileIconProvider", "Computer", "计算机"},
    {"QAbstractFileIconProvider", "Trashcan", "回收站"},
    {"QAbstractFileIconProvider", "Network", "网络"},
    {"QFileSystemModel", "Size", "大小"},
    {"QFileSystemModel", "%1 bytes", "%1 字节"},
};

}  // namespace

QString MissingQtChineseTexts::translate(const char* context, const char* sourceText,
                                         const char* /*disambiguation*/, int /*n*/) const {
    if (!context || !sourceText) return {};
    for (const OwnText& own : kOwnTexts)
        if (std::strcmp(own.context, context) == 0 && std::strcmp(own.source, sourceText) == 0)
            return QString::fromUtf8(own.chinese);
    return {};
}

}  // namespace platform
