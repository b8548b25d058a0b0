/*
 * Builds a fixed help page from a table of rows laid out on a grid. Heading rows span both
 * columns, with a 6-pixel gap row before each heading but the first. Subjects go in column 0 and
 * italic explanations in column 1. Below the grid come eight colour panels of the ship types in
 * two rows of four. OK, Esc or any other dismissal accepts the window.
 */
#include "tools/frmquickhelp.h"
#include "widgets/defaultbutton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

TfrmQuickHelp* frmQuickHelp = nullptr;

namespace {

// A single text colour shared by all headings and explanations.
const QColor kSlate(67, 76, 88);

// Sizes are set in pixels, and bold or italic marks headings and explanations.
QLabel* makeText(QWidget* parent, const QString& name, const QString& text, int pixels, bool bold, bool italic) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setTextFormat(Qt::PlainText);  // "<Ctrl><+>" is text, not markup
  QFont f = l->font();
  f.setPixelSize(pixels);
  f.setBold(bold);
  f.setItalic(italic);
  l->setFont(f);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, kSlate);
  l->setPalette(p);
  return l;
}

// A colour panel of the ship-type key: the caption centred on the colour.
QLabel* makePanel(QWidget* parent, const char* name, const char* caption, const QColor& colour,
                  const QColor& text) {
  auto* l = new QLabel(QString::fromLatin1(caption), parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setFixedSize(110, 25);
  l->setAlignment(Qt::AlignCenter);
  l->setAutoFillBackground(true);
  l->setFrameShape(QFrame::Box);
  QPalette p = l->palette();
  p.setColor(QPalette::Window, colour);
  // An invalid colour, the default {}, keeps the palette's own text colour. The dark panels pass
  // the window colour so their captions stay readable.
  if (text.isValid()) p.setColor(QPalette::WindowText, text);
  l->setPalette(p);
  return l;
}

}  // namespace

TfrmQuickHelp::TfrmQuickHelp(QWidget* owner) : TToolWindow(owner) {
  frmQuickHelp = this;
  setObjectName(QStringLiteral("frmQuickHelp"));
  setWindowTitle(QStringLiteral("Quick Help"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  struct Row {
    const char* heading;
    const char* subject;
    const char* explanation;
  };
  static const Row rows[] = {
      {"1. Navigation", "Zoom (mouse)", "Mouse scroller "},
      {nullptr, "Zoom In", "Keys <Ctrl><+>"},
      {nullptr, "Zoom Out", "Keys <Ctrl><->"},
      {nullptr, "Pan", "Press left mouse button and drag "},
      {"2. Bearing / Range Measurement", nullptr, "Press right mouse button and drag "},
      {"3. Ship selection", nullptr, "Click the ship with left mouse button "},
      {"4. Ship menu", nullptr, "Click the ship with right mouse button "},
  };
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  // line is the next grid row. label numbers the object names in one series across headings,
  // subjects and explanations.
  int line = 0;
  int label = 1;
  for (const Row& r : rows) {
    if (r.heading) {
      // Trace: the first heading goes on row 0 with no gap and the Zoom rows take rows 1 to 4. The
      // heading of item 2 gets gap row 5, then row 6, and its explanation row 7. The last row used
      // by the table is 13, and the ship-type heading after it lands on row 15 as label 16.
      if (line > 0) grid->setRowMinimumHeight(line++, 6);
      grid->addWidget(makeText(this, QStringLiteral("lblHeading%1").arg(label++), QString::fromLatin1(r.heading), 13,
                               true, false),
                      line++, 0, 1, 2);
    }
    if (r.subject) {
      grid->addWidget(makeText(this, QStringLiteral("lblSubject%1").arg(label++), QString::fromLatin1(r.subject), 11,
                               false, false),
                      line, 0);
    }
    // A row without a subject leaves column 0 empty beside its explanation.
    grid->addWidget(makeText(this, QStringLiteral("lblExplanation%1").arg(label++),
                             QString::fromLatin1(r.explanation), 11, false, true),
                    line++, 1);
  }
  grid->setRowMinimumHeight(line++, 6);
  grid->addWidget(makeText(this, QStringLiteral("lblHeading%1").arg(label++), QStringLiteral("5. Ship types (colors)"),
                           13, true, false),
                  line++, 0, 1, 2);

  const QColor window = palette().color(QPalette::Window);
  pnlCargo = makePanel(this, "pnlCargo", "Cargo", Qt::yellow, {});
  pnlTanker = makePanel(this, "pnlTanker", "Tanker", QColor(255, 128, 0), {});
  // Auxiliary takes the style's highlight colour, so it follows the platform palette.
  pnlAuxiliary = makePanel(this, "pnlAuxiliary", "Auxiliary", palette().color(QPalette::Highlight), window);
  pnlFishing = makePanel(this, "pnlFishing", "Fishing", QColor(255, 128, 255), {});
  pnlPassenger = makePanel(this, "pnlPassenger", "Passenger", QColor(128, 255, 0), {});
  pnlWiG_HSC = makePanel(this, "pnlWiG_HSC", "WiG / HSC", QColor(0, 128, 0), window);
  pnlHazMat = makePanel(this, "pnlHazMat", "HAZMAT", Qt::red, {});
  pnlUnknown = makePanel(this, "pnlUnknown", "Unknown", QColor(128, 128, 128), window);
  auto* panels = new QGridLayout;
  QLabel* const order[] = {pnlCargo, pnlTanker, pnlAuxiliary, pnlFishing, pnlPassenger, pnlWiG_HSC, pnlHazMat,
                           pnlUnknown};
  // i / 4 gives the row and i % 4 the column: index 5 (WiG / HSC) goes to row 1, column 1.
  for (int i = 0; i < 8; ++i) panels->addWidget(order[i], i / 4, i % 4);

  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(panels);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  // The window takes the layout's size and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  tdw::MakeDefaultButton(btnOK);  // Enter runs it, wherever the focus is
}

TfrmQuickHelp::~TfrmQuickHelp() {
  if (frmQuickHelp == this) frmQuickHelp = nullptr;
}

void TfrmQuickHelp::btnOKClick() { accept(); }

// Routes every dismissal through OK, so the window always ends accepted.
void TfrmQuickHelp::DismissRequested(Dismiss) { btnOKClick(); }
