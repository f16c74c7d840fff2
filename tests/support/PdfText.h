#pragma once
// The text of a PDF as a reader gets it: pdftotext (poppler-utils, which the project installs),
// with its layout kept; pages end with a form feed.
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

inline QString PdfText(const QString& path) {
    const QString tool = QStandardPaths::findExecutable("pdftotext");
    if (tool.isEmpty()) {
        ADD_FAILURE() << "pdftotext (poppler-utils) is not installed";
        return {};
    }
    QProcess process;
    process.start(tool, {"-layout", path, "-"});
    EXPECT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}
