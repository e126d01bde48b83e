/*
 * Lays out a magnifying glass, a line edit and a clear button in one row over a painted rounded
 * box, and reports the user's edits through the binding's setter. Typing and the clear button both
 * end in userEdited(), which refreshes the button and then calls the setter; setText() changes the
 * field without calling it. The class keeps no copy of the text beyond the line edit's own.
 */
#include "kit/MetallicSearchField.h"

#include "kit/KitFonts.h"
#include "kit/KitPainting.h"
#include "kit/KitSymbolButton.h"
#include "kit/KitTextField.h"
#include "kit/MetallicTheme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace fernwake {

namespace {

constexpr qreal cornerRadius = 11;

} // namespace

MetallicSearchField::MetallicSearchField(
    const QString& placeholder, KitBinding<QString> text, std::function<void()> onSubmit, QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_setText(std::move(text.set))
    , m_onSubmit(std::move(onSubmit))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->addWidget(new KitSymbolView(
                       QStringLiteral("magnifyingglass"), 12.5, FontWeight::Medium, MetallicTheme::mutedText(), this),
        0, Qt::AlignVCenter);
    applyKitTextFieldLook(m_edit, kitFont(13, FontWeight::Regular, FontDesign::Default));
    m_edit->setPlaceholderText(placeholder);
    m_edit->setAccessibleName(placeholder);
    // Only the setter was moved out of the binding above, so its value is still intact here.
    m_edit->setText(text.value);
    row->addWidget(m_edit, 1, Qt::AlignVCenter);
    m_clear = new KitSymbolButton(QStringLiteral("xmark.circle.fill"), 13, FontWeight::Regular,
        MetallicTheme::mutedText(), 0, QStringLiteral("Clear"), [this] {
            // clear() does not emit textEdited, which is for the user's typing, so the edit is
            // reported by hand.
            m_edit->clear();
            userEdited(QString());
        });
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& edited) { userEdited(edited); });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (m_onSubmit)
            m_onSubmit();
    });
    setFocusProxy(m_edit);
    // Needs m_clear, so it comes after the button is made; the starting text set above gives no
    // textEdited signal.
    updateClearButton();
}

QString MetallicSearchField::text() const
{
    return m_edit->text();
}

void MetallicSearchField::setText(const QString& text)
{
    // Writing the same text again would move the cursor to the end, so a binding that echoes the
    // user's typing must stop here.
    if (text == m_edit->text())
        return;
    m_edit->setText(text);
    updateClearButton();
}

void MetallicSearchField::setPlaceholder(const QString& placeholder)
{
    m_edit->setPlaceholderText(placeholder);
    m_edit->setAccessibleName(placeholder);
}

void MetallicSearchField::setOnSubmit(std::function<void()> onSubmit)
{
    m_onSubmit = std::move(onSubmit);
}

void MetallicSearchField::userEdited(const QString& text)
{
    updateClearButton();
    if (m_setText)
        m_setText(text);
}

void MetallicSearchField::updateClearButton()
{
    // Any character shows the clear glyph, blanks included.
    m_clear->setVisible(!m_edit->text().isEmpty());
}

QSize MetallicSearchField::sizeHint() const
{
    // The height comes from the row layout with its margins; 240 is only a preferred width.
    return {240, QWidget::sizeHint().height()};
}

void MetallicSearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    fillContinuousRect(painter, area, cornerRadius, withOpacity(Qt::white, 0.045));
    strokeRimInside(painter, area, cornerRadius, MetallicTheme::chromeStroke().brush(area), 0.8);
}

} // namespace fernwake
