#pragma once
// The screenshot mode of the demo host: photographs the plug-in's dialog for the README.
#include <string>

#include <QTimer>

// Waits for the dialog to become modal, picks the unit node in its tree, grabs it to a PNG file
// and closes it with its return button.
class DialogScreenshot {
public:
    explicit DialogScreenshot(std::string file);
    bool Taken() const { return taken_; }
    const std::string& Problem() const { return problem_; }

private:
    void Step();

    std::string file_;
    QTimer timer_;
    bool picked_ = false;
    bool taken_ = false;
    std::string problem_;
};
