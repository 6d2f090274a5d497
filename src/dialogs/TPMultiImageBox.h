// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "codecs/TPMultiImage.h"

#include <QImage>
#include <QWidget>

namespace morvaine {

// The picture file component as a visible box: loads a file by name and
// shows the decoded picture centred and scaled to fit, keeping its aspect
// ratio; parts the mask leaves transparent show a checkerboard.
class TPMultiImageBox : public QWidget {
    Q_OBJECT
public:
    explicit TPMultiImageBox(QWidget* parent = nullptr);

    // Decodes the file; on failure the picture is cleared and the error raised.
    void LoadFromFile(const std::string& path);
    void Clear();

    const std::string& ImageName() const { return image_.ImageName(); }
    // The decoded picture (24 bits) and the mask the file's transparency gave
    // (1 bit, white where the picture shows; empty for an opaque picture).
    const Dib& Picture() const { return image_.Picture(); }
    const Dib& Mask() const { return image_.Mask(); }

    // Where the picture is drawn inside the box.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TPMultiImage image_;
    QImage shown_;
};

// Where a picture of w x h goes in a box of boxW x boxH: scaled to fit with
// its aspect ratio kept and centred.
QRect FitCentred(int w, int h, int boxW, int boxH);

} // namespace morvaine
