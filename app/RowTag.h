#pragma once

#include <QChar>
#include <QString>

// The credentials a machine row carries: EncryptionPassword, RS, GuestLogin; the guest login
// holds US between its "-gu" and "-gp" parts. A row tag never set is "", and both fields are "".
namespace RowTag {
inline constexpr QChar RS(30);
inline constexpr QChar US(31);

inline QString Make(const QString &encryptionPassword, const QString &guestLogin)
{
    return encryptionPassword + RS + guestLogin;
}
inline QString EncryptionPassword(const QString &rowTag)
{
    return rowTag.section(RS, 0, 0);
}
inline QString GuestLogin(const QString &rowTag)
{
    return rowTag.section(RS, 1, 1);
}
} // namespace RowTag
