// Map picture of a port zone or a transit zone.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
//
// It has no logic of its own: the notifications window puts the picture in (or empties it), sets the
// caption (the zone's name, for a port zone ", " and the country behind it) and shows it modally.
#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

class QPushButton;

// Where a picture goes in an area of the given size: a larger picture is shrunk to fit with its
// proportions kept, a smaller one keeps its own size; both start at the top left corner.
QRect FitPicture(QSize picture, QSize area);

// The picture area: draws its picture by FitPicture, nothing while it is empty.
class TPortPicture : public QWidget {
  Q_OBJECT
 public:
  explicit TPortPicture(QWidget* parent = nullptr);
  void setPicture(const QImage& picture);
  const QImage& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

class TfrmPortImage : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPortImage(QWidget* owner = nullptr);
  ~TfrmPortImage() override;

  TPortPicture* imgPortPhoto = nullptr;
  QPushButton* btnClose = nullptr;

  void btnCloseClick();
};

extern TfrmPortImage* frmPortImage;
