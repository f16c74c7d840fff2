#pragma once
// A test that runs the demo host as a process, with a temporary folder of its own for the files
// the host reads and writes.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include "support/HostProcess.h"

class HostInFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QFileInfo(HostBinary()).isExecutable())
            << "kelvane-host not found at \"" << HostBinary().toStdString()
            << "\" (set KELVANE_HOST or KELVANE_PLUGIN)";
    }

    QString Path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
};
