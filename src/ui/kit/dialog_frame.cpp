/*
 * Builds the bar's row of widgets once, sized by fractions of the size factor, and takes the text
 * later through setTitle. The full text is kept apart from what the label displays, so title()
 * returns it uncut. Where the title fills the middle, a resize of the label comes back through the
 * event filter and the stored text is cut anew.
 */
#include "ui/kit/dialog_frame.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

#include "ui/kit/app_fonts.h"
#include "ui/kit/fill_background.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/my_button_c.h"
#include "ui/kit/pictures.h"
#include "ui/kit/size_factor.h"

namespace {

const QString closePicture = QStringLiteral("assets/close.webp");

}  // namespace

DialogFrame::DialogFrame(const Look& look, QWidget* parent)
    : QWidget(parent), _titleFills(look.picture.isEmpty()) {
    fillBackground(this, KitColors::darkBlue);
    setFixedHeight(scaledPixels(this, look.heightFraction));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(look.sideMargin, 0, look.sideMargin, 0);
    row->setSpacing(look.spacing);

    auto* balance = new MyButtonC(closePicture, look.closePadded, QString(), this);
    balance->setSide(look.closeFraction);
    QSizePolicy keepSpace = balance->sizePolicy();
    // A hidden widget normally gives up its place in a layout. Keeping it leaves the same room on
    // the left as the close box takes on the right.
    keepSpace.setRetainSizeWhenHidden(true);
    balance->setSizePolicy(keepSpace);
    balance->hide();

    _title = new QLabel(this);
    _title->setTextFormat(Qt::PlainText);
    _title->setFont(AppFonts::talvo(sizeFactor(this) * look.titleFontFraction));
    QPalette white = _title->palette();
    white.setColor(QPalette::WindowText, KitColors::white);
    _title->setPalette(white);

    _close = new MyButtonC(closePicture, look.closePadded, QString(), this);
    _close->setSide(look.closeFraction);

    row->addWidget(balance);
    if (_titleFills) {
        _title->setAlignment(Qt::AlignCenter);
        // Ignored stops the text from setting the label's width: a long title would otherwise
        // force the bar wider instead of being cut, and each cut would change the width asked for.
        _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Cut to the width the layout finally gives it.
        _title->installEventFilter(this);
        row->addWidget(_title, 1);
    } else {
        auto* picture = new QLabel(this);
        const int side = scaledPixels(this, look.pictureFraction);
        picture->setFixedSize(side, side);
        picture->setPixmap(loadPicture(look.picture, QSize(side, side)));
        row->addStretch(1);
        row->addWidget(picture);
        row->addWidget(_title);
        row->addStretch(1);
    }
    row->addWidget(_close);
}

void DialogFrame::setTitle(const QString& title) {
    _titleText = title;
    // Assistive technology gets the whole title even while the label shows a shortened one.
    _title->setAccessibleName(title);
    _showTitle();
}

bool DialogFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _title && event->type() == QEvent::Resize) {
        _showTitle();
    }
    return QWidget::eventFilter(watched, event);
}

// Cuts from the stored text, not the label's, so a title shortened in a narrow bar grows back when
// the bar widens.
void DialogFrame::_showTitle() {
    const int width = _title->width();
    _title->setText(_titleFills && width > 0
                        ? QFontMetrics(_title->font()).elidedText(_titleText, Qt::ElideRight, width)
                        : _titleText);
}
