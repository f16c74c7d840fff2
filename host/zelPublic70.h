#pragma once
// The host's public package: start-up parameters, the system information record, the host's
// application object and the base class of its dialogs.
#include <string>
#include <vector>

#include <QDialog>
#include <QObject>
#include <QPointer>

// Start-up parameters: "NAME=value" lines.
using TStringList = std::vector<std::string>;

struct TSysInfoRec {
    std::string AppServer;  // the reserves database: a file path
    std::string AppTitle;
};

// Reads AppServer and AppTitle from the parameter list into the process's one record and returns
// it. Names not given keep their previous values; later duplicates win.
TSysInfoRec& ParamsToSysInfoRec(const TStringList& params);

// An application object: its window handle owns the windows of whoever holds it.
class TApplication : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QPointer<QWidget> Handle;
};

// Base class of the host's dialogs. It brings nothing of its own beyond a dialog window.
class Tfm_ClassBase : public QDialog {
    Q_OBJECT
public:
    explicit Tfm_ClassBase(QWidget* parent = nullptr);
};
