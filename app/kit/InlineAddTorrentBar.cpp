/*
 * Builds a card holding a link field and its buttons, with an error row below, and reports what
 * the user does through the caller's callbacks. Typing, clearing and pasting all end in
 * userEdited, which updates the buttons and then calls the URL setter; text pushed in by the
 * caller goes through setUrlText, which leaves that setter alone. A custom layout places the card
 * and the error row, and has to be invalidated when the message changes. Each callback may be
 * empty and is checked before it is called.
 */
#include "kit/InlineAddTorrentBar.h"

#include "kit/KitEscape.h"

#include "kit/KitFonts.h"
#include "kit/KitLabel.h"
#include "kit/KitSymbolButton.h"
#include "kit/KitTextField.h"
#include "kit/MetallicCard.h"
#include "kit/MetallicCircleIconButton.h"
#include "kit/MetallicTextButton.h"
#include "kit/MetallicTheme.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QShortcut>
#include <QTimer>

namespace fernwake {

namespace {

constexpr int errorSpacing = 8;
constexpr int errorIndent = 6;

} // namespace

class InlineAddTorrentBar::ErrorRow : public KitLabel {
public:
    explicit ErrorRow(QWidget* parent)
        : KitLabel(
            QString(), kitFont(11.5, FontWeight::Regular, FontDesign::Default), MetallicTheme::accentError(), parent)
    {
        setSymbol(QStringLiteral("exclamationmark.triangle.fill"), 11.5, FontWeight::Regular);
        // Lets a long message run over several lines; the layout asks for the row's height at the
        // width it gives.
        setWordWrap(true);
    }
};

// The bar lays its two parts out itself: the card keeps room around its shape for the shadow, and
// the error row sits 8 under the shape, inside that room.
class InlineAddTorrentBarLayout : public QLayout {
public:
    // Passing the parent to QLayout installs this as the bar's layout. The card and error row are
    // held as plain pointers, not as layout items, and belong to the bar as its child widgets.
    InlineAddTorrentBarLayout(QWidget* parent, MetallicCard* card, QWidget* error)
        : QLayout(parent)
        , m_card(card)
        , m_error(error)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~InlineAddTorrentBarLayout() override
    {
        // A layout owns the items added to it, and takeAt hands that ownership over, so each one
        // is deleted here. The null it returns on an empty list ends the loop.
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // value() gives null for an index out of range, which is how Qt's loops over a layout know
    // where to stop.
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightFor(width, nullptr, nullptr); }
    // The width comes from the card alone, so a long error makes the bar taller, never wider.
    QSize sizeHint() const override
    {
        const QSize card = m_card->sizeHint();
        return {card.width(), heightForWidth(card.width())};
    }
    QSize minimumSize() const override
    {
        const QSize card = m_card->minimumSizeHint();
        return {card.width(), heightForWidth(card.width())};
    }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        QRect cardRect;
        QRect errorRect;
        // The rectangles come back relative to 0, 0 and are shifted to the layout's own corner
        // below.
        heightFor(rect.width(), &cardRect, &errorRect);
        m_card->setGeometry(cardRect.translated(rect.topLeft()));
        if (!m_error->isHidden())
            m_error->setGeometry(errorRect.translated(rect.topLeft()));
    }

private:
    // Does the measuring and the placing in one pass, so the reported height and the real
    // positions cannot drift apart. Either pointer may be null when only the height is wanted.
    int heightFor(int width, QRect* cardRect, QRect* errorRect) const
    {
        const int cardHeight = m_card->sizeHint().height();
        if (cardRect)
            *cardRect = QRect(0, 0, width, cardHeight);
        // isHidden tells of the row's own state. isVisible would be false for as long as the bar
        // itself is not shown, and the height would then leave the row out.
        if (m_error->isHidden())
            return cardHeight;
        // The card's shadow falls outside it (painted beneath by an ancestor), so the card is its shape.
        const QRectF shape = m_card->cardRect();
        // The bracket is the room between the shape's bottom and the card's. With a 60 high card
        // whose shape ends at 50, the room is 10 and the row starts at 60 - 10 + 8 = 58.
        const int errorTop = cardHeight - (m_card->height() - qCeil(shape.bottom())) + errorSpacing;
        const int left = qFloor(shape.left());
        // The indent is taken off the width as well, so the row ends level with the shape: a shape
        // 300 wide at 10 gives a row from 16 to 310. A very narrow card gives 0, not a negative
        // width.
        const int errorWidth = std::max(0, qFloor(shape.width()) - errorIndent);
        const int errorHeight = m_error->heightForWidth(errorWidth);
        if (errorRect)
            *errorRect = QRect(left + errorIndent, errorTop, errorWidth, errorHeight);
        // A row that fits in the room under the shape adds no height. In the example above, a 14
        // high row ends at 72 and makes the bar 72 high.
        return std::max(cardHeight, errorTop + errorHeight);
    }

    MetallicCard* m_card;
    QWidget* m_error;
    QList<QLayoutItem*> m_items;
};

InlineAddTorrentBar::InlineAddTorrentBar(KitBinding<QString> urlText, KitBinding<QString> destinationFolder,
    std::optional<QString> errorMessage, std::function<void()> onSubmit, std::function<void()> onChooseFolder,
    std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent)
    , m_card(new MetallicCard(13, true, this))
    , m_edit(new QLineEdit(m_card))
    , m_error(new ErrorRow(this))
    , m_setUrlText(std::move(urlText.set))
    , m_setDestinationFolder(std::move(destinationFolder.set))
    , m_destinationFolder(destinationFolder.value)
    , m_onSubmit(std::move(onSubmit))
    , m_onChooseFolder(std::move(onChooseFolder))
    , m_onDismiss(std::move(onDismiss))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(m_card);
    row->setContentsMargins(14, 9, 14, 9);
    row->setSpacing(10);
    row->addWidget(
        new KitSymbolView(QStringLiteral("link"), 13, FontWeight::Semibold, MetallicTheme::secondaryText(), m_card), 0,
        Qt::AlignVCenter);

    applyKitTextFieldLook(m_edit, kitFont(13.5, FontWeight::Regular, FontDesign::Monospaced));
    m_edit->setPlaceholderText(QStringLiteral("Paste magnet: link or .torrent URL…"));
    m_edit->setAccessibleName(QStringLiteral("Magnet link or .torrent URL"));
    // Only the setter was moved out of the binding, so its value is still intact here. The cursor
    // then goes to the start, so that a long link shows its beginning.
    m_edit->setText(urlText.value);
    m_edit->setCursorPosition(0);
    // The filter keeps m_isFocused up to date without a subclass of QLineEdit.
    m_edit->installEventFilter(this);
    row->addWidget(m_edit, 1, Qt::AlignVCenter);

    m_clear = new KitSymbolButton(
        QStringLiteral("xmark.circle.fill"), 13, FontWeight::Regular, MetallicTheme::mutedText(), 0,
        QStringLiteral("Clear"), [this] { setUrlFromBar(QString()); }, m_card);
    row->addWidget(m_clear, 0, Qt::AlignVCenter);

    m_folder = new MetallicCircleIconButton(
        QStringLiteral("folder"), folderHelpText(m_destinationFolder), false,
        [this] {
            if (m_onChooseFolder)
                m_onChooseFolder();
        },
        m_card);
    row->addWidget(m_folder, 0, Qt::AlignVCenter);

    m_paste = new MetallicCircleIconButton(
        QStringLiteral("doc.on.clipboard"), QStringLiteral("Paste from clipboard"), false,
        [this] { pasteFromClipboard(); }, m_card);
    row->addWidget(m_paste, 0, Qt::AlignVCenter);

    // The link is not passed along: the URL setter has already given the caller each edit.
    m_add = new MetallicPrimaryButton(
        QStringLiteral("Add"),
        [this] {
            if (m_onSubmit)
                m_onSubmit();
        },
        m_card);
    row->addWidget(m_add, 0, Qt::AlignVCenter);

    m_dismiss = new KitSymbolButton(
        QStringLiteral("xmark"), 11, FontWeight::Semibold, MetallicTheme::mutedText(), 6, QStringLiteral("Dismiss"),
        [this] {
            if (m_onDismiss)
                m_onDismiss();
        },
        m_card);
    row->addWidget(m_dismiss, 0, Qt::AlignVCenter);

    // The platform's cancel action: Escape anywhere in the bar's window while the bar is shown and no
    // layer lies above it.
    KitEscape::addLayer(this, KitEscape::Rank::addBar, [this] {
        if (m_onDismiss)
            m_onDismiss();
        return true;
    });

    // textEdited fires for the user's typing but not for setText, so setUrlText cannot echo back
    // to the caller. textChanged would fire for both.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& edited) { userEdited(edited); });
    // Return submits whatever is typed, blanks included; the caller decides what blank text does.
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (m_onSubmit)
            m_onSubmit();
    });

    new InlineAddTorrentBarLayout(this, m_card, m_error);
    // Needed even without a message, since this is what hides the row at first. The layout is
    // installed before it so that it can be invalidated.
    setErrorMessage(std::move(errorMessage));
    // Focus given to the bar as a whole goes to the link field.
    setFocusProxy(m_edit);
    // The first text was set without passing through userEdited, so the clear and Add buttons are
    // matched to it here.
    refresh();
}

QString InlineAddTorrentBar::urlText() const
{
    return m_edit->text();
}

void InlineAddTorrentBar::setUrlText(const QString& urlText)
{
    // A caller often hands back the text the user has just typed. Setting it again would move the
    // cursor to the end and drop the undo history.
    if (urlText != m_edit->text()) {
        m_edit->setText(urlText);
        // Text set from outside shows from its start, as an unfocused field does.
        if (!m_edit->hasFocus())
            m_edit->setCursorPosition(0);
    }
    refresh();
}

void InlineAddTorrentBar::setDestinationFolder(const QString& destinationFolder)
{
    m_destinationFolder = destinationFolder;
    m_folder->setHelpText(folderHelpText(destinationFolder));
}

void InlineAddTorrentBar::setErrorMessage(std::optional<QString> errorMessage)
{
    // An empty string counts as no error, just like a missing one.
    const bool shown = errorMessage && !errorMessage->isEmpty();
    m_error->setText(shown ? *errorMessage : QString());
    m_error->setVisible(shown);
    if (layout())
        layout()->invalidate();
    // The message changes the bar's height, so the parent's layout has to ask for its size again,
    // not just the bar's own.
    updateGeometry();
}

QWidget* InlineAddTorrentBar::errorRow() const
{
    return m_error->isHidden() ? nullptr : m_error;
}

bool InlineAddTorrentBar::isAddEnabled(const QString& urlText)
{
    return !urlText.trimmed().isEmpty();
}

QString InlineAddTorrentBar::folderHelpText(const QString& destinationFolder)
{
    return QStringLiteral("Save folder: ") + destinationFolder;
}

void InlineAddTorrentBar::pasteFromClipboard()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (!mime || !mime->hasText())
        return;
    const QString trimmed = mime->text().trimmed();
    if (trimmed.isEmpty())
        return;
    setUrlFromBar(trimmed);
}

// For changes made by the bar's own buttons. setText emits no textEdited, so userEdited is called
// by hand; without it the caller would keep the old link after a clear or paste.
void InlineAddTorrentBar::setUrlFromBar(const QString& text)
{
    m_edit->setText(text);
    userEdited(text);
}

void InlineAddTorrentBar::userEdited(const QString& text)
{
    // The buttons are updated first, so they already match the field when the setter runs, even if
    // it calls setUrlText in turn.
    refresh();
    if (m_setUrlText)
        m_setUrlText(text);
}

void InlineAddTorrentBar::refresh()
{
    // Untrimmed: blanks alone still show the clear glyph, while Add needs real text.
    m_clear->setVisible(!m_edit->text().isEmpty());
    m_add->setEnabled(isAddEnabled(m_edit->text()));
}

// Only watches the focus events and passes them on, so the field still handles them itself.
bool InlineAddTorrentBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::FocusIn)
            m_isFocused = true;
        else if (event->type() == QEvent::FocusOut)
            m_isFocused = false;
    }
    return QWidget::eventFilter(watched, event);
}

void InlineAddTorrentBar::showEvent(QShowEvent* event)
{
    // The focus is set from the event loop, once the show is over, and skipped if the bar was
    // hidden in the meantime. The bar is the timer's context, so a destroyed bar gets no call.
    QWidget::showEvent(event);
    // As soon as the bar is shown the link field takes the keyboard focus.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            m_edit->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace fernwake
