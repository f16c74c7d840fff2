#pragma once
// The Chinese names Qt's own Chinese translation leaves out or words oddly in its file dialog:
// the kind of a folder or file ("Folder", "db File") and the size column ("体积").
#include <QTranslator>

namespace platform {

// Installed after Qt's translation, so that its names are looked up first; every other text is
// left to Qt's.
class MissingQtChineseTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override;
    bool isEmpty() const override { return false; }
};

}  // namespace platform
