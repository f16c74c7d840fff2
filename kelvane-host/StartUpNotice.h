#pragma once
// What a person sees while the demo host starts: a note that it is opening the reserves database
// (a server may take seconds to answer, or not answer at all), and a box when it cannot, instead
// of an empty screen and a message on a terminal no one may be looking at.
#include <QString>

class QLabel;

// Whether what the host shows reaches a screen: not on Qt's offscreen or minimal platforms, where
// a box would wait unseen for ever.
bool ShownOnAScreen();

// A small window saying that the database is being opened, drawn before the constructor returns
// so that it shows while the opening blocks; gone with the object. Nothing where no screen sees.
class OpeningNotice {
public:
    OpeningNotice();
    ~OpeningNotice();
    OpeningNotice(const OpeningNotice&) = delete;
    OpeningNotice& operator=(const OpeningNotice&) = delete;

private:
    QLabel* window_ = nullptr;
};

// A start-up that failed: said on stderr, and in an error box where a screen shows it.
void ReportStartUpFailure(const QString& message);
