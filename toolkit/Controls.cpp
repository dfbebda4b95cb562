/*
 * Implements three small widgets. A twelve-spoke progress wheel is driven by a timer that runs
 * only while the wheel is shown. A filled rectangle forwards mouse presses to hooks, and forwards
 * drags only once a press has been claimed. A canvas hands painting, double clicks and keys to
 * hooks and shows its help tag as a plain-text tool tip. An unset hook makes its event do nothing.
 */
#include "toolkit/Controls.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>
#include <QtMath>

ProgressWheel::ProgressWheel(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // The step cycles 0 to 11, one spoke per 80 ms tick, so a full turn takes 960 ms.
        step_ = (step_ + 1) % 12;
        update();
    });
}

void ProgressWheel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double radius = qMin(width(), height()) / 2.0;
    for (int i = 0; i < 12; ++i) {
        const double angle = (i * 30.0) * M_PI / 180.0;
        QColor colour = palette().color(QPalette::WindowText);
        // Alpha runs from 0.15 to 1.0 by (i - step) mod 12. With step 3, spoke 3 gives 0 and is
        // faintest, and spoke 2 gives 11 and is fully opaque.
        colour.setAlphaF(0.15 + 0.85 * (((i - step_ + 12) % 12) / 11.0));
        painter.setPen(QPen(colour, qMax(1.5, radius / 5.0), Qt::SolidLine, Qt::RoundCap));
        const QPointF direction(qCos(angle), qSin(angle));
        // Each spoke runs from 45% to 90% of the radius, leaving the centre empty.
        painter.drawLine(centre + direction * radius * 0.45, centre + direction * radius * 0.9);
    }
}

void ProgressWheel::showEvent(QShowEvent *)
{
    timer_.start();
}

void ProgressWheel::hideEvent(QHideEvent *)
{
    timer_.stop();
}

FilledRectangle::FilledRectangle(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void FilledRectangle::SetFillColor(const QColor &color)
{
    fill_ = color;
    update();
}

void FilledRectangle::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), fill_);
}

void FilledRectangle::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    // Only a left press that MouseDown accepts starts a drag; other presses ignore moves until the
    // next press.
    dragging_ = event->button() == Qt::LeftButton && MouseDown && MouseDown(p.x(), p.y());
    event->accept();
}

void FilledRectangle::mouseMoveEvent(QMouseEvent *event)
{
    if (dragging_ && MouseDrag) {
        const QPoint p = event->position().toPoint();
        MouseDrag(p.x(), p.y());
    }
}

void FilledRectangle::mouseReleaseEvent(QMouseEvent *)
{
    dragging_ = false;
}

Canvas::Canvas(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::ClickFocus);
}

void Canvas::SetHelpTag(const QString &text)
{
    helpTag_ = text;
}

bool Canvas::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (helpTag_.isEmpty())
            QToolTip::hideText();
        else // plain text, whatever the capture identity holds
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(helpTag_, Qt::WhiteSpaceNormal), this);
        // Returning true keeps the base class from showing a tool tip of its own.
        return true;
    }
    return QWidget::event(event);
}

void Canvas::paintEvent(QPaintEvent *event)
{
    if (!Paint)
        return;
    QPainter painter(this);
    Paint(painter, event->rect());
}

void Canvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (DoubleClick) {
        const QPoint p = event->position().toPoint();
        DoubleClick(p.x(), p.y());
    }
}

void Canvas::keyPressEvent(QKeyEvent *event)
{
    // A true from KeyDown consumes the key; anything else goes to the default handling.
    if (KeyDown && KeyDown(event->key(), event->text()))
        return;
    QWidget::keyPressEvent(event);
}
