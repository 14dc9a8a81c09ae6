#include "ui/editor/SftpConfigSheet.h"

#include "app/EditorFormatting.h"
#include "kit/FilePickers.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "model/Texts.h"
#include "platform/Keychain.h"
#include "sftp/KeychainPassword.h"
#include "ui/editor/FormLayout.h"

#include <QComboBox>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace ordel {

namespace {

QString text(const char* key) { return localized(QString::fromLatin1(key)); }

SheetOptions sheetOptions() {
    SheetOptions options;
    options.title = text("endpoint.sftp.title");
    options.cancelLabel = text("action.close");
    options.returnAnswers = true;
    options.width = 520;
    return options;
}

QLineEdit* lineEdit(QWidget* parent, const char* name, const QString& placeholder = {}) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(placeholder);
    return field;
}

std::optional<QString> noneWhenEmpty(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

/// The method index of the picker: agent, keychain, key file.
int methodIndex(const Endpoint& endpoint) {
    if (!endpoint.sftpAuthMethod)
        return 0;
    return int(endpoint.sftpAuthMethod->method);
}

/// What a keyring read found; an error carries its text.
struct StoredPassword {
    bool exists = false;
    std::optional<QString> error;
};

} // namespace

ConnectionTestResult::ConnectionTestResult(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::spacing(4));
    icon_ = new QLabel(this);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("sftp.testOutcome"));
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(icon_);
    row->addWidget(text_, 1);
    hide();
}

void ConnectionTestResult::setOutcome(const std::optional<ConnectionTestOutcome>& outcome) {
    setVisible(outcome.has_value());
    if (!outcome)
        return;
    QString symbol;
    SystemColor colour = SystemColor::red;
    switch (outcome->kind) {
    case ConnectionTestOutcome::Kind::success:
        text_->setText(text("sftp.test.success"));
        symbol = QStringLiteral("checkmark.circle.fill");
        colour = SystemColor::green;
        break;
    case ConnectionTestOutcome::Kind::folderMissing:
        text_->setText(text("sftp.test.folderMissing"));
        symbol = QStringLiteral("exclamationmark.triangle.fill");
        colour = SystemColor::orange;
        break;
    case ConnectionTestOutcome::Kind::failed:
        text_->setText(outcome->message);
        symbol = QStringLiteral("xmark.octagon.fill");
        break;
    }
    const QColor tint = Theme::color(colour, palette());
    const int size = Theme::spacing(16);
    icon_->setPixmap(symbolIcon(symbol, tint).pixmap(size, size));
    Theme::setForeground(text_, tint);
}

SftpConfigSheet::SftpConfigSheet(QWidget* parent, const Endpoint& endpoint)
    : SheetContainer(parent, sheetOptions(), [this] { dismiss(); }), endpoint_(endpoint) {
    setObjectName(QStringLiteral("sftpSheet"));
    contentLayout()->setSpacing(Theme::spacing(18));
    contentLayout()->addWidget(buildServer());
    contentLayout()->addWidget(buildAuthentication());
    contentLayout()->addWidget(buildTest());
    alignLabelColumn();
    refresh();
    lookUpStoredPassword();
}

QLabel* SftpConfigSheet::fieldLabel(const QString& label, QWidget* parent) {
    auto* title = new QLabel(label, parent);
    fieldLabels_.append(title);
    return title;
}

/// The fields of the authentication rows start where the server's do.
void SftpConfigSheet::alignLabelColumn() {
    // The password row's label changes once a password is stored: room for the longer text.
    int passwordWidth = 0;
    for (const char* key : {"endpoint.password", "endpoint.password.new"})
        passwordWidth = std::max(passwordWidth, passwordLabel_->fontMetrics().horizontalAdvance(text(key)));
    alignFieldLabels(fieldLabels_, passwordWidth);
}

SftpConfigSheet::~SftpConfigSheet() = default;

QWidget* SftpConfigSheet::buildServer() {
    auto* section = new FormSection(text("endpoint.server"));
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(Theme::spacing(12));
    layout->setVerticalSpacing(Theme::spacing(10));
    host_ = lineEdit(grid, "sftp.host", QStringLiteral("nas.example.org"));
    port_ = lineEdit(grid, "sftp.port", QStringLiteral("22"));
    port_->setFixedWidth(Theme::spacing(80));
    portError_ = new QLabel(text("endpoint.port.invalid"), grid);
    portError_->setObjectName(QStringLiteral("sftp.portError"));
    portError_->setWordWrap(true);
    Theme::apply(portError_, TextStyle::caption);
    Theme::setForeground(portError_, Theme::color(SystemColor::red, palette()));
    portError_->hide();
    user_ = lineEdit(grid, "sftp.user");
    path_ = lineEdit(grid, "sftp.path", QStringLiteral("/path/on/server"));
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(port_);
    portRow->addWidget(portError_, 1);
    portRow->addStretch(0);
    layout->addWidget(fieldLabel(text("endpoint.host")), 0, 0);
    layout->addWidget(host_, 0, 1);
    layout->addWidget(fieldLabel(text("endpoint.port")), 1, 0);
    layout->addLayout(portRow, 1, 1);
    layout->addWidget(fieldLabel(text("endpoint.username")), 2, 0);
    layout->addWidget(user_, 2, 1);
    layout->addWidget(fieldLabel(text("endpoint.path")), 3, 0);
    layout->addWidget(path_, 3, 1);
    section->addRow(grid);

    connect(host_, &QLineEdit::textEdited, this, [this](const QString& value) {
        Endpoint changed = endpoint_;
        changed.sftpHost = noneWhenEmpty(value);
        write(changed);
    });
    connect(port_, &QLineEdit::textEdited, this, [this](const QString& value) {
        const PortEntry entry = parsePortText(value);
        portError_->setVisible(!entry.isValid);
        if (!entry.isValid) {
            refresh();
            return;
        }
        Endpoint changed = endpoint_;
        changed.sftpPort = entry.port;
        write(changed);
    });
    connect(user_, &QLineEdit::textEdited, this, [this](const QString& value) {
        Endpoint changed = endpoint_;
        changed.sftpUsername = noneWhenEmpty(value);
        write(changed);
    });
    connect(path_, &QLineEdit::textEdited, this, [this](const QString& value) {
        Endpoint changed = endpoint_;
        changed.path = value;
        write(changed);
    });
    return section;
}

QWidget* SftpConfigSheet::buildAuthentication() {
    auto* section = new FormSection(text("endpoint.auth"));
    method_ = new QComboBox;
    method_->setObjectName(QStringLiteral("sftp.method"));
    method_->addItems({text("endpoint.auth.agent"), text("endpoint.auth.keychain"), text("endpoint.keyFile")});
    auto* methodRow = new QWidget;
    auto* methodLayout = new QHBoxLayout(methodRow);
    methodLayout->setContentsMargins(0, 0, 0, 0);
    methodLayout->setSpacing(Theme::spacing(12));
    methodLayout->addWidget(fieldLabel(text("endpoint.auth.method"), methodRow));
    methodLayout->addWidget(method_);
    methodLayout->addStretch(1);
    section->addRow(methodRow);

    methodRows_ = new QStackedWidget;
    auto* hint = new QLabel(text("endpoint.auth.agent.hint"));
    hint->setWordWrap(true);
    Theme::apply(hint, TextStyle::body, Emphasis::secondary);
    methodRows_->addWidget(hint);

    auto* keychain = new QWidget;
    auto* keychainColumn = new QVBoxLayout(keychain);
    keychainColumn->setContentsMargins(0, 0, 0, 0);
    stored_ = new QLabel(text("endpoint.password.exists"), keychain);
    stored_->setObjectName(QStringLiteral("sftp.passwordStored"));
    Theme::setForeground(stored_, Theme::color(SystemColor::green, palette()));
    keychainColumn->addWidget(stored_);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(Theme::spacing(12));
    passwordLabel_ = fieldLabel(QString(), keychain);
    password_ = lineEdit(keychain, "sftp.password");
    password_->setEchoMode(QLineEdit::Password);
    savePassword_ = new QPushButton(keychain);
    savePassword_->setObjectName(QStringLiteral("sftp.savePassword"));
    savePassword_->setAutoDefault(false);
    passwordRow->addWidget(passwordLabel_);
    passwordRow->addWidget(password_, 1);
    passwordRow->addWidget(savePassword_);
    keychainColumn->addLayout(passwordRow);
    passwordStatus_ = new QLabel(keychain);
    passwordStatus_->setObjectName(QStringLiteral("sftp.passwordStatus"));
    passwordStatus_->setWordWrap(true);
    Theme::apply(passwordStatus_, TextStyle::caption, Emphasis::secondary);
    keychainColumn->addWidget(passwordStatus_);
    methodRows_->addWidget(keychain);

    auto* keyFile = new QWidget;
    auto* keyRow = new QHBoxLayout(keyFile);
    keyRow->setContentsMargins(0, 0, 0, 0);
    keyRow->setSpacing(Theme::spacing(12));
    keyFile_ = lineEdit(keyFile, "sftp.keyFile", QStringLiteral("~/.ssh/id_ed25519"));
    auto* browse = new QPushButton(text("action.browse"), keyFile);
    browse->setObjectName(QStringLiteral("sftp.browseKey"));
    browse->setAutoDefault(false);
    keyRow->addWidget(fieldLabel(text("endpoint.keyFile"), keyFile));
    keyRow->addWidget(keyFile_, 1);
    keyRow->addWidget(browse);
    methodRows_->addWidget(keyFile);
    // The stack is as tall as the page shown, not its tallest page: a one-line key file row
    // sits close under the method picker instead of floating in the password page's room.
    auto fitShownPage = [this](int shown) {
        for (int i = 0; i < methodRows_->count(); ++i)
            methodRows_->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                                  i == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        methodRows_->updateGeometry();
    };
    connect(methodRows_, &QStackedWidget::currentChanged, this, fitShownPage);
    fitShownPage(methodRows_->currentIndex());
    section->addRow(methodRows_);

    connect(method_, &QComboBox::activated, this, [this](int index) {
        Endpoint changed = endpoint_;
        changed.sftpAuthMethod = index == 1   ? SFTPAuth::keychain()
                                 : index == 2 ? SFTPAuth::keyFile(QString())
                                              : SFTPAuth::agent();
        write(changed);
    });
    connect(password_, &QLineEdit::textEdited, this, [this] {
        savedFor_.reset();
        outcome_.reset();
        refresh();
    });
    connect(savePassword_, &QPushButton::clicked, this, &SftpConfigSheet::savePassword);
    connect(keyFile_, &QLineEdit::textEdited, this, [this](const QString& value) {
        Endpoint changed = endpoint_;
        changed.sftpAuthMethod = SFTPAuth::keyFile(value);
        write(changed);
    });
    connect(browse, &QPushButton::clicked, this, [this] {
        chooseFile(this, [this](const QString& file) {
            Endpoint changed = endpoint_;
            changed.sftpAuthMethod = SFTPAuth::keyFile(file);
            write(changed);
        });
    });
    return section;
}

QWidget* SftpConfigSheet::buildTest() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Theme::spacing(10));
    test_ = new QPushButton(text("sftp.test"), row);
    test_->setObjectName(QStringLiteral("sftp.test"));
    test_->setAutoDefault(false);
    testingLabel_ = new QLabel(text("status.connecting"), row);
    testingLabel_->setObjectName(QStringLiteral("sftp.testing"));
    Theme::apply(testingLabel_, TextStyle::body, Emphasis::secondary);
    result_ = new ConnectionTestResult(row);
    layout->addWidget(test_, 0, Qt::AlignTop);
    layout->addWidget(testingLabel_);
    layout->addWidget(result_, 1);
    layout->addStretch(0);
    connect(test_, &QPushButton::clicked, this, &SftpConfigSheet::runConnectionTest);
    return row;
}

void SftpConfigSheet::setEndpoint(const Endpoint& endpoint) {
    if (endpoint == endpoint_)
        return;
    const SftpIdentity before = identity();
    endpoint_ = endpoint;
    outcome_.reset();
    if (identity() != before)
        lookUpStoredPassword();
    refresh();
}

void SftpConfigSheet::write(const Endpoint& endpoint) {
    if (endpoint == endpoint_)
        return;
    setEndpoint(endpoint);
    emit endpointEdited(endpoint_);
}

SftpIdentity SftpConfigSheet::identity() const {
    return {endpoint_.sftpHost.value_or(QString()), endpoint_.effectiveSftpPort(),
            endpoint_.sftpUsername.value_or(QString())};
}

std::optional<bool> SftpConfigSheet::hasStoredPassword() const {
    const SftpIdentity current = identity();
    if (current.host.isEmpty() || current.user.isEmpty())
        return false;
    if (storedFor_ != current)
        return std::nullopt;
    return storedAnswer_;
}

bool SftpConfigSheet::isPasswordSaved() const { return savedFor_ && *savedFor_ == identity(); }

bool SftpConfigSheet::needsPasswordSave() const {
    const bool keychain = endpoint_.sftpAuthMethod && endpoint_.sftpAuthMethod->method == SFTPAuth::Method::keychain;
    return keychain && !password_->text().isEmpty() && !isPasswordSaved();
}

void SftpConfigSheet::lookUpStoredPassword() {
    const SftpIdentity asked = identity();
    keyringError_.reset();
    if (asked.host.isEmpty() || asked.user.isEmpty())
        return;
    // The keyring may prompt or hang: read once per identity, off the UI thread, and keep the
    // answer only while the form still names the same host, port and user.
    auto* watcher = new QFutureWatcher<StoredPassword>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, asked] {
        watcher->deleteLater();
        if (identity() != asked)
            return;
        const StoredPassword found = watcher->result();
        storedFor_ = asked;
        storedAnswer_ = found.exists;
        keyringError_ = found.error;
        refresh();
    });
    watcher->setFuture(QtConcurrent::run([asked] {
        try {
            const std::optional<QByteArray> bytes =
                readKeychainItem(sftpPasswordKeychainQuery(asked.host, int(asked.port), asked.user));
            return StoredPassword{bytes.has_value(), std::nullopt};
        } catch (const Error& error) {
            return StoredPassword{false, localized(QStringLiteral("endpoint.password.checkFailed %@"),
                                                   {error.description()})};
        }
    }));
}

void SftpConfigSheet::savePassword() {
    const SftpIdentity target = identity();
    const QString secret = password_->text();
    if (target.host.isEmpty() || target.user.isEmpty() || secret.isEmpty() || saving_)
        return;
    saving_ = true;
    refresh();
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, target, secret] {
        watcher->deleteLater();
        saving_ = false;
        const std::optional<QString> error = watcher->result();
        keyringError_ = error;
        // Saved only for what was saved: the same identity and the same typed text.
        if (!error && identity() == target && password_->text() == secret) {
            savedFor_ = target;
            storedFor_ = target;
            storedAnswer_ = true;
        }
        refresh();
    });
    watcher->setFuture(QtConcurrent::run([target, secret]() -> std::optional<QString> {
        try {
            saveKeychainItem(sftpPasswordKeychainQuery(target.host, int(target.port), target.user), secret.toUtf8());
            return std::nullopt;
        } catch (const Error& error) {
            return localized(QStringLiteral("endpoint.password.saveFailed %@"), {error.description()});
        }
    }));
}

void SftpConfigSheet::runConnectionTest() {
    if (testing_)
        return;
    testing_ = true;
    outcome_.reset();
    refresh();
    const Endpoint snapshot = endpoint_;
    auto* watcher = new QFutureWatcher<ConnectionTestOutcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, snapshot] {
        watcher->deleteLater();
        testing_ = false;
        // An outcome for settings that changed meanwhile would mislead: drop it.
        if (endpoint_ == snapshot)
            outcome_ = watcher->result();
        refresh();
    });
    watcher->setFuture(QtConcurrent::run([snapshot] { return testSFTPConnection(snapshot); }));
}

void SftpConfigSheet::refresh() {
    auto show = [](QLineEdit* field, const QString& value) {
        if (field->text() != value)
            field->setText(value);
    };
    show(host_, endpoint_.sftpHost.value_or(QString()));
    // The port field keeps what the user typed while it says the same (or is being corrected).
    const PortEntry typed = parsePortText(port_->text());
    if (typed.isValid && typed.port.value_or(22) != endpoint_.effectiveSftpPort())
        show(port_, QString::number(endpoint_.effectiveSftpPort()));
    if (!typed.isValid && !port_->hasFocus())
        portError_->show();
    show(user_, endpoint_.sftpUsername.value_or(QString()));
    show(path_, endpoint_.path);
    {
        const QSignalBlocker blocker(method_);
        method_->setCurrentIndex(methodIndex(endpoint_));
    }
    methodRows_->setCurrentIndex(methodIndex(endpoint_));
    const bool keyFile = endpoint_.sftpAuthMethod && endpoint_.sftpAuthMethod->method == SFTPAuth::Method::keyFile;
    show(keyFile_, keyFile ? endpoint_.sftpAuthMethod->path : QString());
    refreshPasswordState();

    const bool hasHost = endpoint_.sftpHost && !endpoint_.sftpHost->isEmpty();
    test_->setEnabled(!testing_ && hasHost && !needsPasswordSave() && parsePortText(port_->text()).isValid);
    test_->setToolTip(needsPasswordSave() ? text("sftp.test.savePassword") : QString());
    testingLabel_->setVisible(testing_);
    result_->setOutcome(testing_ ? std::nullopt : outcome_);
}

void SftpConfigSheet::refreshPasswordState() {
    const bool stored = hasStoredPassword().value_or(false);
    stored_->setVisible(stored);
    passwordLabel_->setText(text(stored ? "endpoint.password.new" : "endpoint.password"));
    const bool saved = isPasswordSaved();
    savePassword_->setText(text(saved ? "endpoint.password.saved" : "action.save"));
    const SftpIdentity current = identity();
    const bool missingIdentity = current.host.isEmpty() || current.user.isEmpty();
    savePassword_->setEnabled(!password_->text().isEmpty() && !saved && !testing_ && !saving_ && !missingIdentity);
    // Why Save is off, or what the keyring said; never silence.
    if (keyringError_) {
        passwordStatus_->setText(*keyringError_);
        Theme::setForeground(passwordStatus_, Theme::color(SystemColor::red, palette()));
    } else {
        passwordStatus_->setText(missingIdentity ? text("endpoint.password.needsHost") : QString());
        Theme::setForeground(passwordStatus_, Theme::foreground(Emphasis::secondary, palette()));
    }
    passwordStatus_->setVisible(!passwordStatus_->text().isEmpty());
}

} // namespace ordel
