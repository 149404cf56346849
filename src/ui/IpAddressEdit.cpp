#include "ui/IpAddressEdit.h"

#include "netlink/DottedAddress.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace quelvar {

namespace {

constexpr int kMaxNumber = 255;
constexpr int kMaxDigits = 3;
// A frameless QLineEdit keeps 2 pixels of margin each side of its text, and its cursor needs one.
constexpr int kFieldTextMargins = 2 * 2 + 1;
constexpr QChar kDot = u'.';

// Not ReadDottedAddress: as typing would, a field takes 999 as 255 and leaves a non-number blank.
QString FieldText(const QString& number) {
    static const QRegularExpression kNumber(QStringLiteral("^[0-9]{1,3}$"));
    if (!kNumber.match(number).hasMatch())
        return {};
    return QString::number(std::min(number.toInt(), kMaxNumber));
}

} // namespace

IpAddressEdit::IpAddressEdit(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    // The fields draw no frame of their own: this widget draws the one frame around them all.
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    layout->setContentsMargins(frame + 1, frame, frame + 1, frame);
    layout->setSpacing(0);

    const QRegularExpression digits(QStringLiteral("[0-9]{0,3}"));
    for (int i = 0; i < kFieldCount; ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QString(kDot), this);
            dot->setAlignment(Qt::AlignCenter);
            dot->setForegroundRole(QPalette::Text);
            dot->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
            layout->addWidget(dot);
        }
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        // The frame's panel shows through, its rim too, where a field would paint over it.
        QPalette palette = field->palette();
        palette.setBrush(QPalette::Base, Qt::transparent);
        field->setPalette(palette);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(kMaxDigits);
        // Any three digits pass, so that a number above 255 can be corrected instead of refused.
        field->setValidator(new QRegularExpressionValidator(digits, field));
        field->setInputMethodHints(Qt::ImhDigitsOnly);
        // The fields share the width evenly whatever rectangle the window gives the control.
        field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        field->setFocusPolicy(Qt::ClickFocus);
        field->installEventFilter(this);
        layout->addWidget(field, 1);

        connect(field, &QLineEdit::textChanged, this, [this] {
            if (!m_settingFields)
                Q_EMIT AddressChanged();
        });
        connect(field, &QLineEdit::textEdited, this, [this, i] { OnFieldEdited(i); });
        m_fields[static_cast<std::size_t>(i)] = field;
    }

    // One tab stop: this widget's policy passes on to its proxy, the first field, while the
    // others keep ClickFocus and are reached with the keys that cross the dots.
    setFocusProxy(m_fields[0]);
    setFocusPolicy(Qt::StrongFocus);
}

QString IpAddressEdit::Address() const {
    DottedNumbers numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // Read clamped too: nothing orders the correction in textEdited before every textChanged
        // listener.
        numbers[i] =
            static_cast<std::uint8_t>(std::clamp(m_fields[i]->text().toInt(), 0, kMaxNumber));
    }
    // Written as the socket and the console read an address.
    return QString::fromStdString(DottedAddressText(numbers));
}

void IpAddressEdit::SetAddress(const QString& dotted) {
    const QStringList numbers = dotted.split(kDot);
    std::array<QString, kFieldCount> texts;
    for (int i = 0; i < kFieldCount && i < numbers.size(); ++i)
        texts[static_cast<std::size_t>(i)] = FieldText(numbers[i].trimmed());
    SetFields(texts);
}

void IpAddressEdit::Clear() {
    SetFields({});
}

bool IpAddressEdit::IsBlank() const {
    for (const QLineEdit* field : m_fields) {
        if (!field->text().isEmpty())
            return false;
    }
    return true;
}

QLineEdit* IpAddressEdit::Field(int index) const {
    Q_ASSERT(index >= 0 && index < kFieldCount);
    return m_fields.at(static_cast<std::size_t>(index));
}

QSize IpAddressEdit::sizeHint() const {
    return SizeFor(kMaxDigits);
}

QSize IpAddressEdit::minimumSizeHint() const {
    return SizeFor(1);
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    const int index = IndexOf(watched);
    if (index < 0)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        return HandleKey(index, *static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        update(); // the frame shows whether a field has the focus
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool IpAddressEdit::focusNextPrevChild(bool next) {
    // Shift+Tab from a later field would stop at the first field, which is the control's own
    // tab stop; taking that stop away for the move lets the focus leave the control.
    if (next || FocusedIndex() <= 0)
        return QWidget::focusNextPrevChild(next);
    QLineEdit* first = m_fields[0];
    const Qt::FocusPolicy policy = first->focusPolicy();
    first->setFocusPolicy(Qt::ClickFocus);
    const bool moved = QWidget::focusNextPrevChild(next);
    first->setFocusPolicy(policy);
    return moved;
}

void IpAddressEdit::mousePressEvent(QMouseEvent* event) {
    // A click on a dot or on the frame goes to the nearest field, as it would in a line edit.
    const int x = event->position().toPoint().x();
    int nearest = 0;
    int nearestDistance = INT_MAX;
    for (int i = 0; i < kFieldCount; ++i) {
        const QRect area = m_fields[static_cast<std::size_t>(i)]->geometry();
        const int distance = x < area.left() ? area.left() - x : std::max(0, x - area.right());
        if (distance < nearestDistance) {
            nearest = i;
            nearestDistance = distance;
        }
    }
    MoveTo(nearest, Caret::End);
    event->accept();
}

void IpAddressEdit::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = rect();
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    if (FocusedIndex() >= 0)
        option.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
}

int IpAddressEdit::IndexOf(const QObject* object) const {
    for (int i = 0; i < kFieldCount; ++i) {
        if (m_fields[static_cast<std::size_t>(i)] == object)
            return i;
    }
    return -1;
}

int IpAddressEdit::FocusedIndex() const {
    for (int i = 0; i < kFieldCount; ++i) {
        if (m_fields[static_cast<std::size_t>(i)]->hasFocus())
            return i;
    }
    return -1;
}

bool IpAddressEdit::HandleKey(int index, const QKeyEvent& event) {
    if (event.matches(QKeySequence::Paste))
        return PasteAddress();
    // Keypad keys count as their main keyboard twins; other modifiers keep their usual meaning.
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;

    const QLineEdit* field = m_fields[static_cast<std::size_t>(index)];
    const int length = static_cast<int>(field->text().size());
    const bool caretAtEnd = field->cursorPosition() == length;
    const bool selection = field->hasSelectedText();
    switch (event.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Left:
        if (index > 0 && field->cursorPosition() == 0 && !selection) {
            MoveTo(index - 1, Caret::End);
            return true;
        }
        return false;
    case Qt::Key_Right:
        if (index + 1 < kFieldCount && caretAtEnd && !selection) {
            MoveTo(index + 1, Caret::Start);
            return true;
        }
        return false;
    default:
        break;
    }
    if (event.text() == kDot) {
        // The dot ends a number being typed. An empty field has none to end, and a selected
        // number is one the user has not typed yet: a full field moved on by itself, and the
        // dot typed out of habit after it must not skip the next field. It is never inserted.
        if (index + 1 < kFieldCount && length > 0 && caretAtEnd && !selection)
            MoveTo(index + 1, Caret::SelectAll);
        return true;
    }
    return false;
}

bool IpAddressEdit::PasteAddress() {
    // Not ReadDottedAddress either: a pasted number above 255 reads 255, as if typed.
    static const QRegularExpression kDotted(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,3}){3}$"));
    const QString text = QApplication::clipboard()->text().trimmed();
    if (!kDotted.match(text).hasMatch())
        return false; // the field pastes what its validator lets through
    SetAddress(text);
    MoveTo(kFieldCount - 1, Caret::End);
    return true;
}

void IpAddressEdit::MoveTo(int index, Caret caret) {
    QLineEdit* field = m_fields[static_cast<std::size_t>(index)];
    field->setFocus(Qt::OtherFocusReason);
    switch (caret) {
    case Caret::Start:
        field->setCursorPosition(0);
        break;
    case Caret::End:
        field->setCursorPosition(static_cast<int>(field->text().size()));
        break;
    case Caret::SelectAll:
        // Typing replaces the number the field held.
        field->selectAll();
        break;
    }
}

void IpAddressEdit::OnFieldEdited(int index) {
    QLineEdit* field = m_fields[static_cast<std::size_t>(index)];
    if (field->text().toInt() > kMaxNumber)
        field->setText(QString::number(kMaxNumber));
    // A full field moves on, unless the user was changing a digit inside the number.
    if (index + 1 < kFieldCount && field->text().size() == kMaxDigits &&
        field->cursorPosition() == kMaxDigits)
        MoveTo(index + 1, Caret::SelectAll);
}

void IpAddressEdit::SetFields(const std::array<QString, kFieldCount>& texts) {
    bool changed = false;
    m_settingFields = true;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i]->text() != texts[i]) {
            m_fields[i]->setText(texts[i]);
            changed = true;
        }
    }
    m_settingFields = false;
    if (changed)
        Q_EMIT AddressChanged();
}

QSize IpAddressEdit::SizeFor(int digitsPerField) const {
    ensurePolished();
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = layout()->contentsMargins();
    const int fieldWidth =
        metrics.horizontalAdvance(QString(digitsPerField, u'0')) + kFieldTextMargins;
    const int width = margins.left() + margins.right() + kFieldCount * fieldWidth +
                      (kFieldCount - 1) * metrics.horizontalAdvance(kDot);
    const int height = m_fields[0]->sizeHint().height() + margins.top() + margins.bottom();
    return {width, height};
}

} // namespace quelvar
