/*
 * Sizes, lays out and paints the overlays that appear over the main window, and builds the delete
 * question from standard widgets. The install prompt and the toast count the card's shadow in
 * their own size, so their layout and painting first take shadowMargins off to find the card. Each
 * measures its text with the same font and paddings it later paints with; change one side alone
 * and text is cut off or buttons overlap it. The prompt and the toast report clicks through the
 * callbacks given at construction, while the dialog stores the answer for choice().
 */
#include "shell/Overlays.h"

#include "shell/ShellPaint.h"
#include "shell/ShellText.h"

#include "kit/FernwakeShapes.h"
#include "kit/KitMenus.h"
#include "kit/KitMotion.h"
#include "kit/KitPaintedButton.h"
#include "kit/KitPainting.h"
#include "kit/MetallicCard.h"
#include "kit/MetallicTextButton.h"
#include "kit/MetallicTheme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace fernwake {

namespace {

using T = MetallicTheme;

} // namespace

// ---- Install prompt ----------------------------------------------------------------------------------

namespace {

// One source for the message's font, because heightForWidth and messageRect measure with it and
// paintEvent draws with it.
QFont promptMessageFont()
{
    return ShellPaint::font(13);
}

constexpr int kPromptPadding = 24;
constexpr int kPromptSpacing = 16;
// Equals the side of the silver tile drawn in paintEvent, so the message starts at 24 + 36 + 16 =
// 76 below the card's top.
constexpr int kPromptTitleRow = 36;

} // namespace

// onClose must hold a function: the close button, both text buttons and Escape call it without a
// check, and calling an empty std::function throws. openDownloadPage may be empty, and Download
// then only closes. The card never hides itself; that is left to onClose.
GlowreelInstallModal::GlowreelInstallModal(
    QString episodeTitle, std::function<void()> onClose, std::function<void()> openDownloadPage, QWidget* parent)
    : QWidget(parent)
    , m_episodeTitle(std::move(episodeTitle))
    , m_onClose(std::move(onClose))
{
    setFocusPolicy(Qt::StrongFocus);
    m_close = new KitPaintedButton(
        QSize(26, 26),
        [](QPainter& p, const QRectF& r, const KitPaintedButtonState&) {
            ShellPaint::symbol(p, r, QStringLiteral("xmark"), 12, FontWeight::Bold, T::mutedText());
        },
        [this] { m_onClose(); }, this);
    // The kit's primary button with its symbol.
    auto* download = new MetallicPrimaryButton(
        QStringLiteral("Download Glowreel Free"),
        [this, openDownloadPage] {
            // The page is opened before onClose runs, so nothing in this handler happens after the
            // owner has been told to close the prompt.
            if (openDownloadPage) {
                openDownloadPage();
            }
            m_onClose();
        },
        this);
    download->setText(QStringLiteral("Download Glowreel Free"));
    download->setLeadingSymbol(QStringLiteral("arrow.down.circle.fill"));
    // Sized here, after text and symbol are set, because heightForWidth and resizeEvent read the
    // button's current height and geometry rather than its hint.
    download->resize(download->sizeHint());
    m_download = download;
    m_download->setFocusPolicy(Qt::StrongFocus);
    m_notNow = new MetallicSecondaryButton(
        QStringLiteral("Not Now"), [this] { m_onClose(); }, this);
    // Focus given to the card lands on "Not Now", not on the download. Keys that the focused
    // button ignores travel up to this widget, which is how Escape can reach keyPressEvent.
    setFocusProxy(m_notNow);
}

// A longer title can wrap the message onto more lines, so the layout is told that the size hint
// changed. The buttons are placed again only in resizeEvent.
void GlowreelInstallModal::setEpisodeTitle(const QString& episodeTitle)
{
    m_episodeTitle = episodeTitle;
    updateGeometry();
    update();
}

// The result is in the card's coordinates, with the origin at the card's top left and not the
// widget's. resizeEvent adds the shadow to it, and paintEvent moves the painter instead.
QRectF GlowreelInstallModal::messageRect() const
{
    const QMargins shadow = MetallicCardLook::shadowMargins(true);
    const qreal w = width() - shadow.left() - shadow.right() - 2 * kPromptPadding;
    const qreal h = ShellPaint::wrappedHeight(ShellText::installPromptMessage(m_episodeTitle), promptMessageFont(), w);
    return QRectF(kPromptPadding, kPromptPadding + kPromptTitleRow + kPromptSpacing, w, h);
}

// Adds up the rows from top to bottom, then the shadow. sizeHint passes 480 plus the side shadows,
// which is clamped to 480 and leaves 432 for the text. With a message 48 high and buttons 34 high
// the card is 24 + 36 + 16 + 48 + 16 + 34 + 24 = 198.
int GlowreelInstallModal::heightForWidth(int width) const
{
    const int w = std::min(width, kMaxWidth);
    const qreal message = ShellPaint::wrappedHeight(
        ShellText::installPromptMessage(m_episodeTitle), promptMessageFont(), w - 2 * kPromptPadding);
    return static_cast<int>(std::ceil(kPromptPadding + kPromptTitleRow + kPromptSpacing + message + kPromptSpacing
               + std::max(m_download->height(), m_notNow->sizeHint().height()) + kPromptPadding))
        + MetallicCardLook::shadowMargins(true).bottom() + MetallicCardLook::shadowMargins(true).top();
}

QSize GlowreelInstallModal::sizeHint() const
{
    // At most 480 wide for the card itself; the widget adds the room of the card's shadow.
    const QMargins shadow = MetallicCardLook::shadowMargins(true);
    const int w = kMaxWidth + shadow.left() + shadow.right();
    return QSize(w, heightForWidth(w));
}

void GlowreelInstallModal::resizeEvent(QResizeEvent*)
{
    const QMargins shadow = MetallicCardLook::shadowMargins(true);
    const QRect card = rect().marginsRemoved(shadow);
    // Places the 26-high button 29 below the card's top, so its centre is at 42, level with the
    // tile's (24 + 18). The 7 pushes it out into the right padding.
    m_close->move(card.right() - kPromptPadding - m_close->width() + 7, card.top() + kPromptPadding + 5);
    const QRectF message = messageRect().translated(shadow.left(), shadow.top());
    // Rounded up so that the buttons never start above the fractional end of the message.
    const int buttonsTop = static_cast<int>(std::ceil(message.bottom() + kPromptSpacing));
    m_download->move(card.left() + kPromptPadding, buttonsTop);
    m_notNow->resize(m_notNow->sizeHint());
    // QRect::right() is the last pixel inside the rectangle, so the 1 steps past it and the 10 is
    // the real gap. The smaller or larger button is centred on the download button's height.
    m_notNow->move(
        m_download->geometry().right() + 1 + 10, buttonsTop + (m_download->height() - m_notNow->height()) / 2);
}

void GlowreelInstallModal::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QMargins shadow = MetallicCardLook::shadowMargins(true);
    const QRectF card = QRectF(rect().marginsRemoved(shadow));
    MetallicCardLook::paint(p, card, 20, true);
    // The card is painted in widget coordinates; from here on everything is relative to the card's
    // corner, as messageRect expects.
    p.translate(card.topLeft());
    const QRectF tile(kPromptPadding, kPromptPadding, 36, 36);
    fillContinuousRect(p, tile, 10, T::liquidSilverGradient().brush(tile));
    // The tile's centre is at 42, so the 18-wide box of the play shape runs from 34 to 52, one
    // unit right of centre.
    p.fillPath(
        OmbrixPlayMiniShape::path(QRectF(tile.center().x() - 9 + 1, tile.center().y() - 9, 18, 18)), T::inkOnSilver());
    const QFont heading = ShellPaint::font(16.5, FontWeight::Bold, FontDesign::Rounded);
    const QFont sub = ShellPaint::font(11, FontWeight::Regular, FontDesign::Monospaced);
    const qreal headingH = ShellPaint::height(heading);
    const qreal subH = ShellPaint::height(sub);
    // The two lines and the gap of 2 are centred on the tile as one block. Heights of 20 and 14
    // make 36, so the text would start at 24, the tile's own top.
    const qreal textTop = tile.center().y() - (headingH + 2 + subH) / 2;
    const qreal textLeft = tile.right() + 10;
    // Keeps the heading clear of the close button. On a card 480 wide the text starts at 70 and is
    // 356 wide, ending at 426, while the button starts at 436.
    const qreal textWidth = card.width() - kPromptPadding - 30 - textLeft;
    ShellPaint::text(p, QRectF(textLeft, textTop, textWidth, headingH), QStringLiteral("Watch now in Glowreel"),
        heading, T::primaryText());
    ShellPaint::text(p, QRectF(textLeft, textTop + headingH + 2, textWidth, subH), ShellText::installPromptSubtitle(),
        sub, T::secondaryText());
    ShellPaint::wrappedText(
        p, messageRect(), ShellText::installPromptMessage(m_episodeTitle), promptMessageFont(), T::secondaryText());
}

void GlowreelInstallModal::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Returns straight after the callback, so the event goes no further and the widget is not
        // used again.
        m_onClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- Toast -------------------------------------------------------------------------------------------

namespace {

// Limits the whole widget, shadow included, since sizeForWidth takes both the chrome and the
// shadow out of it.
constexpr int kToastMaxWidth = 560;
constexpr int kToastHPadding = 16;
constexpr int kToastVPadding = 10;
constexpr int kToastSpacing = 9;

QFont toastFont()
{
    return ShellPaint::font(12.5, FontWeight::Medium, FontDesign::Rounded);
}

} // namespace

// The dismiss button takes over onDismiss and does nothing else on a click; hiding the toast is
// the owner's work.
ToastView::ToastView(ToastBanner banner, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent)
    , m_banner(std::move(banner))
{
    m_dismiss = new KitPaintedButton(
        QSize(18, 18),
        [](QPainter& p, const QRectF& r, const KitPaintedButtonState&) {
            ShellPaint::symbol(p, r, QStringLiteral("xmark"), 10, FontWeight::Bold, T::mutedText());
        },
        std::move(onDismiss), this);
    m_dismiss->setHelpText(QStringLiteral("Dismiss"));
}

// Only repaints. The fitting size depends on the message, so the owner has to ask sizeForWidth
// again and resize the toast.
void ToastView::setBanner(const ToastBanner& banner)
{
    m_banner = banner;
    update();
}

// Chrome is everything on the row but the text: 32 of padding, 18 of gaps, the 18-wide button and
// the symbol. With a symbol of 15 that is 83, so a message measuring 200 gives a card 284 wide. A
// single line of 15 gives a height of 20 + 18 = 38, as the button is the tallest part.
QSize ToastView::sizeForWidth(int availableWidth) const
{
    const QMargins shadow = MetallicCardLook::shadowMargins(true);
    const qreal symbol = ShellPaint::symbolBox(12.5);
    const qreal chrome = kToastHPadding * 2 + symbol + kToastSpacing * 2 + m_dismiss->width();
    const qreal maxText = std::min(availableWidth, kToastMaxWidth) - chrome - shadow.left() - shadow.right();
    // The extra 1 keeps a message that just fits from wrapping through rounding. The text gets at
    // least 40 even in a very narrow window, where the toast then comes out wider than
    // availableWidth.
    const qreal textW = std::min(ShellPaint::width(toastFont(), m_banner.message) + 1, std::max<qreal>(maxText, 40));
    const qreal textH = ShellPaint::wrappedHeight(m_banner.message, toastFont(), textW, 2);
    const qreal h = kToastVPadding * 2 + std::max({textH, symbol, static_cast<qreal>(m_dismiss->height())});
    return QSize(static_cast<int>(std::ceil(chrome + textW)) + shadow.left() + shadow.right(),
        static_cast<int>(std::ceil(h)) + shadow.top() + shadow.bottom());
}

void ToastView::resizeEvent(QResizeEvent*)
{
    const QRect card = rect().marginsRemoved(MetallicCardLook::shadowMargins(true));
    // The 1 makes up for QRect::right() being the last pixel inside, so the button ends exactly 16
    // from the card's edge.
    m_dismiss->move(
        card.right() - kToastHPadding - m_dismiss->width() + 1, card.center().y() - m_dismiss->height() / 2);
}

void ToastView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect().marginsRemoved(MetallicCardLook::shadowMargins(true)));
    MetallicCardLook::paint(p, card, 14, true);
    const qreal symbol = ShellPaint::symbolBox(12.5);
    const QRectF inner = card.adjusted(kToastHPadding, kToastVPadding, -kToastHPadding, -kToastVPadding);
    ShellPaint::symbol(p, QRectF(inner.left(), inner.center().y() - symbol / 2, symbol, symbol),
        ShellText::toastSymbol(m_banner.isError), 12.5, FontWeight::Regular,
        m_banner.isError ? T::accentError() : T::accentMint());
    const qreal textLeft = inner.left() + symbol + kToastSpacing;
    // Taken from the widget's actual width, not from sizeForWidth, so the text still stops before
    // the button if the toast was given another size.
    const qreal textW = inner.right() - m_dismiss->width() - kToastSpacing - textLeft;
    const qreal textH = ShellPaint::wrappedHeight(m_banner.message, toastFont(), textW, 2);
    if (textH > ShellPaint::height(toastFont()) * 1.5) {
        // Two lines at most, as sized; the second ends in "…" when the message is longer.
        ShellPaint::wrappedText(p, QRectF(textLeft, inner.center().y() - textH / 2, textW, textH), m_banner.message,
            toastFont(), T::primaryText(), 2);
    } else {
        ShellPaint::text(
            p, QRectF(textLeft, inner.top(), textW, inner.height()), m_banner.message, toastFont(), T::primaryText());
    }
}

// ---- Drop hint ---------------------------------------------------------------------------------------

DropHintView::DropHintView(QWidget* parent)
    : QWidget(parent)
{
    // The hint covers what lies beneath it, so mouse events have to pass through to those widgets.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DropHintView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(16, 16, -16, -16);
    const QPainterPath shape = continuousRoundedRect(frame, 20);
    p.fillPath(shape, withOpacity(QColor(Qt::black), 0.48));
    // Flat caps end each dash at its exact length; square ones would add half the pen width at
    // both ends and narrow the gaps.
    QPen dash(T::accentMint(), 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dash.setDashPattern({4, 3}); // 8 on, 6 off, in units of the pen width
    dash.setMiterLimit(10);
    dash.setDashOffset(0);
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    // The 2-wide pen is centred on its path, so the path is moved in by 1 and its radius cut to
    // 19. The outer edge of the dashes then follows the dark shape's radius of 20.
    p.drawPath(continuousRoundedRect(frame.adjusted(1, 1, -1, -1), 19));

    const QFont label = ShellPaint::font(15.5, FontWeight::Semibold, FontDesign::Rounded);
    const QString text = QStringLiteral("Drop .torrent or magnet link");
    const qreal symbol = ShellPaint::symbolBox(34);
    const qreal contentW = std::max(symbol, ShellPaint::width(label, text));
    const qreal contentH = symbol + 10 + ShellPaint::height(label);
    const QMargins shadow = MetallicCardLook::shadowMargins(true);
    Q_UNUSED(shadow);
    // Centres symbol, gap of 10 and label as one block, with 24 of padding on each side. The
    // drawing below repeats the 24 and the 10, so these numbers must change together.
    const QRectF card(
        frame.center().x() - contentW / 2 - 24, frame.center().y() - contentH / 2 - 24, contentW + 48, contentH + 48);
    MetallicCardLook::paint(p, card, 16, true);
    ShellPaint::symbol(p, QRectF(card.center().x() - symbol / 2, card.top() + 24, symbol, symbol),
        QStringLiteral("arrow.down.doc.fill"), 34, FontWeight::Regular, T::accentMint());
    ShellPaint::text(p, QRectF(card.left() + 24, card.top() + 24 + symbol + 10, contentW, ShellPaint::height(label)),
        text, label, T::primaryText(), Qt::AlignCenter);
}

// ---- Delete confirmation -----------------------------------------------------------------------------

DeleteConfirmationDialog::DeleteConfirmationDialog(const std::optional<TransferItem>& transfer, QWidget* parent)
    : QDialog(parent)
    , m_transfer(transfer)
{
    setWindowTitle(ShellText::deleteDialogTitle());
    // Blocks input to the parent window only, not to the application's other windows.
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    auto* title = new QLabel(ShellText::deleteDialogTitle(), this);
    QFont titleFont = ShellPaint::font(14, FontWeight::Semibold);
    title->setFont(titleFont);
    layout->addWidget(title);
    const QString message = ShellText::deleteDialogMessage(m_transfer);
    // An empty message adds no label, which would otherwise leave a gap under the title.
    if (!message.isEmpty()) {
        auto* text = new QLabel(message, this);
        text->setWordWrap(true);
        // QLabel guesses the format by default, and a message that looks like HTML would be drawn
        // as markup.
        text->setTextFormat(Qt::PlainText);
        text->setFont(ShellPaint::font(12.5));
        layout->addWidget(text);
    }
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    // This lambda runs only inside the constructor, so it may capture by reference. The click
    // handler inside it runs later and therefore copies choice. Buttons appear in the row and in
    // m_buttons in the order of the calls.
    auto add = [&](const QString& label, Choice choice) {
        auto* button = new QPushButton(widgetLabel(label), this);
        // QDialog makes its push buttons auto-default, so Enter could press one. With this off,
        // Enter alone does not choose to delete.
        button->setAutoDefault(false);
        if (choice == Choice::deleteFiles) {
            QPalette destructive = button->palette();
            destructive.setColor(QPalette::ButtonText, MetallicTheme::accentError());
            button->setPalette(destructive);
        }
        connect(button, &QPushButton::clicked, this, [this, choice] {
            // Stored before the dialog closes, so that code reacting to accepted, rejected or
            // finished already finds the answer.
            m_choice = choice;
            if (choice == Choice::cancel) {
                reject();
            } else {
                accept();
            }
        });
        row->addWidget(button);
        m_buttons.append(button);
    };
    // Without a transfer there is nothing to delete, so Cancel is the only button and the only
    // possible choice.
    if (m_transfer) {
        add(QStringLiteral("Delete Transfer & Local Files"), Choice::deleteFiles);
        add(QStringLiteral("Remove from List Only (Keep Files)"), Choice::keepFiles);
    }
    add(QStringLiteral("Cancel"), Choice::cancel);
    layout->addLayout(row);
    // Escape, the window's close button and any other dismissal count as Cancel.
    connect(this, &QDialog::rejected, this, [this] {
        // A click on Cancel has already stored its choice; this fills it in when the dialog was
        // rejected without a button.
        if (!m_choice) {
            m_choice = Choice::cancel;
        }
    });
}

} // namespace fernwake
