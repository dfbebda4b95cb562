#include "dialogs/Sheet_Window.h"

#include "app/Zelquorn_Application.h"
#include "mainwindow/Zelquorn_Window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <limits>
#include <optional>
#include <utility>

namespace {
constexpr int LabelLeft = 20;
constexpr int LabelWidth = 100;
constexpr int LabelHeight = 20;
constexpr int FieldHeight = 22;
constexpr int ButtonHeight = 20;

// What a field keeps of its text: no control character, since the row tag's separators (RS, US) must
// never come from a field and no other belongs in one, and at most limit characters, counting only
// those kept. Like the line edit's own limit, it keeps the start of what was just put in.
void keepAllowed(QString &text, int &pos, int limit)
{
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x20 || c == 0x7F) {
            text.remove(i, 1);
            if (i < pos)
                --pos;
        }
    }
    if (text.size() > limit) {
        const int cut = int(qMin<qsizetype>(text.size() - limit, pos));
        text.remove(pos - cut, cut);
        pos -= cut;
        text.truncate(limit);
    }
}

// A sheet's text field. A validator that rewrites the text empties the line edit's undo history, so
// what the user puts in (typed, pasted, dropped, from an input method) and must lose characters is
// refused instead, which Qt takes back with its history intact; once the event is handled, the field
// puts in what is kept as an edit of its own, which undo takes back like any other. Text set by the
// program is rewritten as it comes.
class SheetField : public QLineEdit
{
public:
    SheetField(int limit, QWidget *parent);

    bool InUserEdit() const { return events_ > 0; }
    void KeepAfterEvent(const QString &text, int cursor) { kept_ = {text, cursor}; }

protected:
    bool event(QEvent *e) override
    {
        ++events_;
        const bool handled = QLineEdit::event(e);
        --events_;
        putInKept();
        return handled;
    }

private:
    void putInKept();
    void endUndoStep();

    struct Kept
    {
        QString text;
        int cursor = 0;
    };
    int events_ = 0;
    std::optional<Kept> kept_;
};

class SheetFieldText : public QValidator
{
public:
    SheetFieldText(int limit, SheetField *field) : QValidator(field), limit_(limit), field_(field) {}

    State validate(QString &input, int &pos) const override
    {
        QString kept = input;
        int keptPos = pos;
        keepAllowed(kept, keptPos, limit_);
        if (kept == input)
            return Acceptable;
        if (field_->InUserEdit()) {
            field_->KeepAfterEvent(kept, keptPos);
            return Invalid;
        }
        input = kept;
        pos = keptPos;
        return Acceptable;
    }

private:
    int limit_;
    SheetField *field_;
};

SheetField::SheetField(int limit, QWidget *parent) : QLineEdit(parent)
{
    // The line edit's own limit would cut before the control characters are dropped.
    setMaxLength(std::numeric_limits<int>::max());
    setValidator(new SheetFieldText(limit, this));
}

void SheetField::putInKept()
{
    if (!kept_)
        return;
    const Kept kept = *std::exchange(kept_, std::nullopt);
    // The smallest edit that turns what stands into what is kept.
    const QString now = text();
    qsizetype start = 0;
    while (start < now.size() && start < kept.text.size() && now.at(start) == kept.text.at(start))
        ++start;
    qsizetype end = 0;
    while (end < now.size() - start && end < kept.text.size() - start &&
           now.at(now.size() - 1 - end) == kept.text.at(kept.text.size() - 1 - end))
        ++end;
    if (start + end < now.size() || start + end < kept.text.size()) {
        // Its own undo step, as a paste is: undo takes back neither more nor less.
        endUndoStep();
        setSelection(int(start), int(now.size() - start - end));
        insert(kept.text.mid(start, kept.text.size() - start - end));
        endUndoStep();
    }
    setCursorPosition(kept.cursor);
}

// A move of the cursor is the line edit's only public way to end an undo step.
void SheetField::endUndoStep()
{
    const int at = cursorPosition();
    setCursorPosition(at > 0 ? at - 1 : at + 1);
    setCursorPosition(at);
}
} // namespace

Sheet_Window::Sheet_Window(int height, QWidget *parent) : QDialog(parent)
{
    Layout(height);
}

Sheet_Window::~Sheet_Window() = default;

QWidget *Sheet_Window::SheetParent()
{
    Zelquorn_Application *app = App();
    return app ? app->MainWindow() : nullptr;
}

void Sheet_Window::Layout(int height)
{
    setWindowTitle(QStringLiteral("Zelquorn"));
    // A title bar and nothing else: no close, minimise, maximise or full-screen button.
    setWindowFlags(Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::WindowModal);
    setFixedSize(600, height);
    setSizeGripEnabled(false);
}

QLabel *Sheet_Window::AddLabel(const QString &text, int top)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("My_Label%1").arg(labels_.size()));
    label->setGeometry(LabelLeft, top, LabelWidth, LabelHeight);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    labels_.append(label);
    return label;
}

QLineEdit *Sheet_Window::AddTextField(const QString &name, int top, bool password, int maxLength)
{
    QLineEdit *field = new SheetField(maxLength, this);
    field->setObjectName(QStringLiteral("My_TextField%1").arg(fields_.size()));
    field->setGeometry(FieldLeft, top, FieldWidth, FieldHeight);
    field->setFrame(true);
    field->setPlaceholderText(QString());
    // A fixed name, never the field's text: a password must not reach assistive tools.
    field->setAccessibleName(name);
    if (password)
        field->setEchoMode(QLineEdit::Password);
    fields_.append(field);
    return field;
}

void Sheet_Window::AddButtonPair(int top)
{
    auto *ok = new QPushButton(this);
    ok->setObjectName(QStringLiteral("My_PushButton0"));
    ok->setGeometry(244, top, 336, ButtonHeight);
    ok->setDefault(true);
    ok->setAutoDefault(true);

    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("My_PushButton1"));
    cancel->setGeometry(132, top, 100, ButtonHeight);
    // Return presses the default button even while "Cancel" has the focus.
    cancel->setAutoDefault(false);

    buttons_ = {ok, cancel};
    for (QPushButton *button : buttons_)
        connect(button, &QPushButton::clicked, this, [this, button] { My_PushButton_Action(button); });
}

void Sheet_Window::SetTabOrder(const QList<QWidget *> &controls)
{
    QList<QWidget *> order = controls;
    order << My_PushButton(1) << My_PushButton(0);
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order.at(i), order.at(i + 1));
}

void Sheet_Window::My_PushButton_Action(QPushButton *button)
{
    if (buttons_.indexOf(button) == 0)
        OK();
    else
        Cancel();
}

void Sheet_Window::OK()
{
    Zelquorn_Application *app = App();
    if (!app)
        return;
    for (QLineEdit *field : fields_)
        field->setText(field->text().trimmed());
    const QString message = MissingEntryMessage();
    if (!message.isEmpty()) {
        app->MessageBox(message, false);
        return;
    }
    app->Parameters_String = BuildOption();
    app->Action_Boolean = Confirm();
    done(app->Action_Boolean ? QDialog::Accepted : QDialog::Rejected);
}

void Sheet_Window::Cancel()
{
    if (Zelquorn_Application *app = App())
        app->Action_Boolean = false;
    QDialog::reject();
}

void Sheet_Window::reject()
{
    Cancel();
}
