/*
 * Puts a frameless, transparent QLineEdit inside a widget that paints the rounded box around it.
 * The line edit owns the text, the cursor and the focus; the outer widget owns the padding, fill,
 * border and focus rim. User edits come out through the edited signal, while setTextQuietly
 * changes the text without it.
 */
#include "kit/KitTextField.h"

#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>

namespace fernwake {

void applyKitTextFieldLook(QLineEdit* edit, const QFont& font)
{
    edit->setFrame(false);
    edit->setFont(font);
    edit->setAutoFillBackground(false);
    edit->setAttribute(Qt::WA_TranslucentBackground);
    edit->setTextMargins(0, 0, 0, 0);
    QPalette palette = edit->palette();
    // All three groups get the same colours, so the field looks the same in an inactive window or
    // while disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Window, Qt::transparent);
        palette.setColor(group, QPalette::Text, MetallicTheme::primaryText());
        palette.setColor(group, QPalette::PlaceholderText, MetallicTheme::mutedText());
        palette.setColor(group, QPalette::Highlight, withOpacity(MetallicTheme::accentSilverIce(), 0.38));
        palette.setColor(group, QPalette::HighlightedText, MetallicTheme::primaryText());
    }
    edit->setPalette(palette);
}

TextFieldLook TextFieldLook::recessed()
{
    TextFieldLook look;
    look.focusRim = true;
    return look;
}

TextFieldLook TextFieldLook::framed(int horizontal, int vertical, qreal width)
{
    TextFieldLook look;
    look.padding = QMargins(horizontal, vertical, horizontal, vertical);
    look.hasBorder = true;
    look.borderWidth = width;
    return look;
}

KitTextField::KitTextField(const QString& placeholder, const QFont& font, const TextFieldLook& look, QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_look(look)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The palette must make the line edit transparent, or it would cover the box painted beneath
    // it.
    applyKitTextFieldLook(m_edit, font);
    m_edit->setPlaceholderText(placeholder);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(look.padding);
    layout->setSpacing(0);
    layout->addWidget(m_edit);
    // Giving focus to the box passes it on to the line edit, so callers need not reach inside.
    setFocusProxy(m_edit);
    // textEdited, unlike textChanged, is not emitted by setText. The quiet setter rests on this.
    connect(m_edit, &QLineEdit::textEdited, this, &KitTextField::edited);
    // Focus changes are watched only when the look has a rim that depends on them.
    if (look.focusRim)
        m_edit->installEventFilter(this);
}

bool KitTextField::eventFilter(QObject* watched, QEvent* event)
{
    // The rim is drawn by the box around the line edit, which a change of focus does not repaint.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    // The base class returns false, so the line edit still handles its own focus event. The
    // repaint comes later and reads hasFocus then.
    return QWidget::eventFilter(watched, event);
}

void KitTextField::setTextQuietly(const QString& text)
{
    // setText would move the cursor to the end and clear the undo history, so an unchanged text is
    // left alone. This matters when an owner echoes back what the user just typed.
    if (m_edit->text() == text)
        return;
    m_edit->setText(text);
    // A text put in from outside shows from its start (QLineEdit scrolls to its end), unless the
    // user is typing in it.
    if (!m_edit->hasFocus())
        m_edit->home(false);
}

void KitTextField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen paints half its width on each side of the path, so the box shrinks by that half to
    // keep the border inside the widget. A border 2 wide insets the box by 1 and covers 0 to 2.
    const qreal inset = m_look.hasBorder ? m_look.borderWidth / 2 : 0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    fillContinuousRect(painter, box, m_look.cornerRadius, MetallicTheme::recessedFill());
    if (m_look.hasBorder) {
        painter.setPen(QPen(MetallicTheme::subtleBorder(), m_look.borderWidth));
        painter.drawPath(continuousRoundedRect(box, m_look.cornerRadius));
    }
    // Drawn last, so the rim lies over the fill and any border.
    if (m_look.focusRim && m_edit->hasFocus())
        strokeRimInside(painter, box, m_look.cornerRadius, withOpacity(MetallicTheme::accentSilverIce(), 0.45), 1);
}

} // namespace fernwake
