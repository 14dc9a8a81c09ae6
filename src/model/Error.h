#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace ordel {

/// Base of every failure the system throws. Carries a localised description for the user.
class Error : public std::exception {
public:
    explicit Error(QString description)
        : description_(std::move(description)), utf8_(description_.toUtf8()) {}

    QString description() const { return description_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString description_;
    QByteArray utf8_;
};

/// The text a failure shows: our localised description, else the exception's own message.
inline QString errorText(const std::exception& error) {
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return ours->description();
    return QString::fromUtf8(error.what());
}

} // namespace ordel
