#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>
#include <functional>

// Small controls of the main window's form.

// Which window edges a control keeps its distance to when its parent is resized.
struct EdgeLocks
{
    bool left = true, top = true, right = false, bottom = false;
};

// A spinning progress indicator; it turns only while visible.
class ProgressWheel : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressWheel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer timer_;
    int step_ = 0;
};

// A filled rectangle that reports mouse presses and drags in its own coordinates.
class FilledRectangle : public QWidget
{
    Q_OBJECT
public:
    explicit FilledRectangle(QWidget *parent = nullptr);
    void SetFillColor(const QColor &color);
    QColor FillColor() const { return fill_; }

    std::function<bool(int x, int y)> MouseDown; // true claims the following drag events
    std::function<void(int x, int y)> MouseDrag;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor fill_ = Qt::white;
    bool dragging_ = false;
};

// A drawing surface whose painting, double clicks and keys go to hooks; its help tag is a
// plain-text tool tip.
class Canvas : public QWidget
{
    Q_OBJECT
public:
    explicit Canvas(QWidget *parent = nullptr);
    void SetHelpTag(const QString &text);
    QString HelpTag() const { return helpTag_; }

    std::function<void(QPainter &painter, const QRect &area)> Paint;
    std::function<void(int x, int y)> DoubleClick;
    std::function<bool(int key, const QString &text)> KeyDown;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString helpTag_;
};
