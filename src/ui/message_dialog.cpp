#include "ui/message_dialog.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "ui/kit/app_fonts.h"
#include "ui/kit/kit_accessible.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/my_button.h"
#include "ui/kit/pictures.h"
#include "ui/kit/size_factor.h"

namespace {

// Shares of sizeFactor. With a factor of 1000 the dialog is 600 wide, the title bar 55 high, the
// padding 25 and the gap between buttons 12.
constexpr double widthFraction = 0.6;
constexpr double titleBarFraction = 0.055;
constexpr double titleFontFraction = 0.03;
constexpr double bodyFontFraction = 0.025;
constexpr double paddingFraction = 0.025;
constexpr double buttonGapFraction = 0.012;
}  // namespace

MessageDialog::MessageDialog(Body body, QWidget* parent) : BevelPanel(parent), _body(body) {
    // Screen readers announce a message dialog as a dialog named by its title.
    KitAccessible::announceAs(this, QAccessible::Dialog);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Children without a background of their own (the scrolled body) show the dialog's grey.
    QPalette grey = palette();
    grey.setColor(QPalette::Window, KitColors::grey);
    setPalette(grey);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);

    _titleBar = new QWidget(this);
    _titleBar->setAutoFillBackground(true);
    QPalette titlePalette = _titleBar->palette();
    titlePalette.setColor(QPalette::Window, KitColors::darkBlue);
    titlePalette.setColor(QPalette::WindowText, KitColors::white);
    _titleBar->setPalette(titlePalette);
    auto* titleRow = new QHBoxLayout(_titleBar);
    _titlePictureLabel = new QLabel(_titleBar);
    _titlePictureLabel->hide();
    _titleLabel = new QLabel(_titleBar);
    _titleLabel->setTextFormat(Qt::PlainText);
    _titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleRow->addWidget(_titlePictureLabel);
    titleRow->addWidget(_titleLabel, 1);
    column->addWidget(_titleBar);

    _bodyLabel = new QLabel;
    _bodyLabel->setTextFormat(Qt::PlainText);
    _bodyLabel->setAlignment(Qt::AlignCenter);
    _bodyLabel->setWordWrap(_body != Body::elidedLine);
    if (_body == Body::elidedLine) {
        _bodyLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    if (_body == Body::scrollable) {
        _scrollArea = new QScrollArea(this);
        _scrollArea->setWidgetResizable(true);
        _scrollArea->setFrameShape(QFrame::NoFrame);
        _scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The thumb stays visible so the user sees there is more to read.
        _scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        _scrollArea->viewport()->setAutoFillBackground(false);
        _scrollArea->setWidget(_bodyLabel);
        // setWidget turns the background on; the body shows the dialog's grey instead.
        _bodyLabel->setAutoFillBackground(false);
        column->addWidget(_scrollArea, 1);
    } else {
        _bodyLabel->setParent(this);
        column->addWidget(_bodyLabel, 1);
    }

    _buttonColumn = new QVBoxLayout;
    column->addLayout(_buttonColumn);
    _applySizes();
}

// No updateGeometry is needed here: the title bar's height is fixed and the dialog's preferred
// width comes from sizeFactor, so a title cannot change the size hint.
void MessageDialog::setTitle(const QString& title) {
    _title = title;
    setAccessibleName(title);
    _updateTitleText();
}

void MessageDialog::setTitlePicture(const QString& assetPath) {
    _titlePicture = assetPath;
    _applySizes();
}

void MessageDialog::setBodyText(const QString& text) {
    _bodyText = text;
    if (_body == Body::elidedLine) {
        _bodyLabel->setToolTip(text);
    }
    _bodyLabel->setAccessibleName(text);
    _applySizes();
    updateGeometry();
}

MyButton* MessageDialog::addButton(const QString& label) {
    auto* button = new MyButton(label, KitColors::grey, this);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _buttonColumn->addWidget(button);
    // heightForWidth reads every pointer in this list, so an added button must live as long as the
    // dialog.
    _buttons.append(button);
    updateGeometry();
    return button;
}

void MessageDialog::_applySizes() {
    const double sf = sizeFactor(this);
    const int padding = static_cast<int>(sf * paddingFraction);
    auto* column = static_cast<QVBoxLayout*>(layout());
    // At least one pixel: a factor of 1000 gives 3, while a factor of 100 gives 0.3, which rounds
    // to 0 and is raised to 1.
    const int lineWidth = std::max(1, static_cast<int>(std::lround(sf * 0.003)));
    column->setContentsMargins(2 * lineWidth, 2 * lineWidth, 2 * lineWidth, padding);
    _titleBar->setFixedHeight(static_cast<int>(sf * titleBarFraction));
    _titleBar->layout()->setContentsMargins(padding / 2, 0, padding / 2, 0);
    _titleLabel->setFont(AppFonts::talvo(sf * titleFontFraction));
    const int pictureSide = static_cast<int>(sf * titleBarFraction * 0.7);
    const QPixmap picture = _titlePicture.isEmpty()
                                ? QPixmap()
                                : loadPicture(_titlePicture, QSize(pictureSide, pictureSide));
    _titlePictureLabel->setPixmap(picture);
    _titlePictureLabel->setVisible(!picture.isNull());
    _bodyLabel->setFont(AppFonts::robotoMono(sf * bodyFontFraction));
    _bodyLabel->setContentsMargins(padding, padding, padding, padding);
    _buttonColumn->setContentsMargins(padding * 2, 0, padding * 2, 0);
    _buttonColumn->setSpacing(static_cast<int>(sf * buttonGapFraction));
    if (_body == Body::elidedLine) {
        const QFontMetrics metrics(_bodyLabel->font());
        // The room for the text is the dialog's width less the label's own padding and the
        // layout's side margins. With a factor of 1000 and a width of 600 that is 600 - 50 - 12 =
        // 538.
        const int available = std::max(0, width() - 2 * padding - 4 * lineWidth);
        _bodyLabel->setText(width() > 0 ? metrics.elidedText(_bodyText, Qt::ElideRight, available)
                                        : _bodyText);
    } else {
        _bodyLabel->setText(_bodyText);
    }
    _updateTitleText();
}

// Cuts from the stored _title and not from the label's present text, so letters come back when the
// dialog grows.
void MessageDialog::_updateTitleText() {
    const QFontMetrics metrics(_titleLabel->font());
    const int available = std::max(0, _titleLabel->width());
    _titleLabel->setText(available > 0 ? metrics.elidedText(_title, Qt::ElideRight, available)
                                       : _title);
}

QSize MessageDialog::sizeHint() const {
    const int width = static_cast<int>(sizeFactor(this) * widthFraction);
    return {width, heightForWidth(width)};
}

int MessageDialog::heightForWidth(int width) const {
    const double sf = sizeFactor(this);
    const QMargins margins = layout()->contentsMargins();
    int height = margins.top() + margins.bottom() + _titleBar->minimumHeight();
    const int inner = width - margins.left() - margins.right();
    if (_body == Body::elidedLine) {
        height += _bodyLabel->sizeHint().height();
    } else {
        // The scrollbar is always shown and takes width from the text; if it were not subtracted,
        // the text could be measured with too few lines. An inner width of 588 and a bar of 16
        // leave 572.
        const int bar = _scrollArea ? _scrollArea->verticalScrollBar()->sizeHint().width() : 0;
        height += _bodyLabel->heightForWidth(inner - bar);
    }
    const int gap = static_cast<int>(sf * buttonGapFraction);
    for (const MyButton* button : _buttons) {
        height += button->sizeHint().height() + gap;
    }
    return height;
}

void MessageDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the one-line body is cut to the dialog's width; the other kinds wrap by themselves, so
    // for them it is enough to cut the title anew.
    if (_body == Body::elidedLine) {
        _applySizes();
    }
    _updateTitleText();
}

void MessageDialog::showEvent(QShowEvent* event) {
    // Sizes follow the window it finally sits in.
    _applySizes();
    QWidget::showEvent(event);
}
