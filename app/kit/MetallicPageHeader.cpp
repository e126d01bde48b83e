/*
 * Builds a screen's header as one row: the title with its status pill above the subtitle on the
 * left, a stretch, then the caller's widget. The constructor lays these out with an empty pill and
 * leaves its text, colour and visibility to setStatus(), the same path later changes take. The
 * title is a private widget that measures and paints with one shared font, so its fixed size
 * follows its text.
 */
#include "kit/MetallicPageHeader.h"

#include "kit/KitFonts.h"
#include "kit/KitLabel.h"
#include "kit/KitPainting.h"
#include "kit/MetallicGlassGlarePill.h"
#include "kit/MetallicTheme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

namespace fernwake {

namespace {

QFont titleFont()
{
    return kitFont(27, FontWeight::Bold, FontDesign::Rounded);
}

} // namespace

// The title filled with the silver gradient over its own frame.
class MetallicPageHeader::Title : public QWidget {
public:
    explicit Title(const QString& text, QWidget* parent)
        : QWidget(parent)
        , m_text(text)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(text);
    }
    void setText(const QString& text)
    {
        m_text = text;
        setAccessibleName(text);
        // The size policy is Fixed, so the layout must ask sizeHint() again or a longer title
        // would be cut at the old width.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QFont font = titleFont();
        // Fractions are rounded up and one more is added as slack: a text 100.2 wide gives 102.
        return {qCeil(textWidth(font, m_text)) + 1, qCeil(lineHeight(font))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFontMetricsF metrics(titleFont());
        paintGradientText(
            painter, QPointF(0, metrics.ascent()), m_text, titleFont(), MetallicTheme::liquidSilverGradient());
    }

private:
    QString m_text;
};

MetallicPageHeader::MetallicPageHeader(const QString& title, std::optional<QString> statusText, bool isStatusLive,
    const QString& subtitle, QWidget* actions, QWidget* parent)
    : QWidget(parent)
    , m_title(new Title(title, this))
    , m_pill(new MetallicGlassGlarePill(QString(), std::nullopt, true, isStatusLive, false, this))
    , m_subtitle(new KitLabel(
          subtitle, kitFont(12.5, FontWeight::Regular, FontDesign::Default), MetallicTheme::secondaryText(), this))
    , m_actions(actions)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(9);
    titleRow->addWidget(m_title, 0, Qt::AlignVCenter);
    titleRow->addWidget(m_pill, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    column->addWidget(m_subtitle);

    row->addLayout(column, 0);
    row->addStretch(1);
    if (m_actions) {
        m_actions->setParent(this);
        row->addWidget(m_actions, 0, Qt::AlignVCenter);
    }
    setStatus(std::move(statusText), isStatusLive);
}

void MetallicPageHeader::setTitle(const QString& title)
{
    m_title->setText(title);
}

void MetallicPageHeader::setStatus(std::optional<QString> statusText, bool isStatusLive)
{
    // An absent or empty status hides the pill and leaves its last text in place; a single blank
    // still counts as a status.
    const bool shown = statusText && !statusText->isEmpty();
    if (shown)
        m_pill->setText(*statusText);
    m_pill->setSecondaryGreen(isStatusLive);
    m_pill->setVisible(shown);
}

void MetallicPageHeader::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
}

MetallicGlassGlarePill* MetallicPageHeader::statusPill() const
{
    // isHidden() tells whether the pill itself was hidden, whatever the header's own state;
    // isVisible() would give false for a shown status until the header is on screen.
    return m_pill->isHidden() ? nullptr : m_pill;
}

} // namespace fernwake
