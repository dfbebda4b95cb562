#include "dialogs/Sheet_Window.h"

#include "app/Zelquorn_Application.h"
#include "mainwindow/Zelquorn_Window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <limits>

namespace {
constexpr int LabelLeft = 20;
constexpr int LabelWidth = 100;
constexpr int LabelHeight = 20;
constexpr int FieldHeight = 22;
constexpr int ButtonHeight = 20;

// Drops control characters as they arrive, typed, pasted or set: the row tag's separators (RS, US)
// must never come from a field, and no other control character belongs in one. It also holds the
// field's limit, so that only the characters kept count towards it; like the line edit's own limit,
// it keeps the start of what was just put in.
class SheetFieldText : public QValidator
{
public:
    SheetFieldText(int limit, QObject *parent) : QValidator(parent), limit_(limit) {}

    State validate(QString &input, int &pos) const override
    {
        for (qsizetype i = input.size() - 1; i >= 0; --i) {
            const char16_t c = input.at(i).unicode();
            if (c < 0x20 || c == 0x7F) {
                input.remove(i, 1);
                if (i < pos)
                    --pos;
            }
        }
        if (input.size() > limit_) {
            const int cut = int(qMin<qsizetype>(input.size() - limit_, pos));
            input.remove(pos - cut, cut);
            pos -= cut;
            input.truncate(limit_);
        }
        return Acceptable;
    }

private:
    int limit_;
};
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
    auto *field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("My_TextField%1").arg(fields_.size()));
    field->setGeometry(FieldLeft, top, FieldWidth, FieldHeight);
    // The line edit's own limit would cut before the control characters are dropped.
    field->setMaxLength(std::numeric_limits<int>::max());
    field->setValidator(new SheetFieldText(maxLength, field));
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
