/*
 * Builds a public-key login method from the text of an OpenSSH private key. The text passes
 * through stages that each give nothing on bad input: the armour is removed and decoded, the
 * container fields are read in order, and the private section yields an Ed25519 seed or an ECDSA
 * scalar. From that secret OpenSSL computes the public key, so the public copies stored in the
 * file are skipped and not compared. The resulting method shares ownership of the OpenSSL key with
 * its signing callback. File access, with its errors thrown as exceptions, is a layer on top of
 * the parser.
 */
#include "sftp/SSHKeyParser.h"

#include "model/LogService.h"
#include "model/PathText.h"
#include "model/Texts.h"
#include "sftp/SFTPProviderError.h"
#include "sftp/SshWire.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <memory>
#include <pwd.h>

namespace ordel {

namespace {

using PKey = std::shared_ptr<EVP_PKEY>;

// The free function is a template argument, so each alias below is a distinct type that releases
// its object on every early return.
template <typename T, void (*Free)(T*)>
struct OpenSslDeleter {
    void operator()(T* pointer) const { Free(pointer); }
};
using BigNum = std::unique_ptr<BIGNUM, OpenSslDeleter<BIGNUM, BN_clear_free>>;
using EcGroup = std::unique_ptr<EC_GROUP, OpenSslDeleter<EC_GROUP, EC_GROUP_free>>;
using EcPoint = std::unique_ptr<EC_POINT, OpenSslDeleter<EC_POINT, EC_POINT_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, OpenSslDeleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, OpenSslDeleter<OSSL_PARAM, OSSL_PARAM_free>>;
using PKeyContext = std::unique_ptr<EVP_PKEY_CTX, OpenSslDeleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, OpenSslDeleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using EcdsaSignature = std::unique_ptr<ECDSA_SIG, OpenSslDeleter<ECDSA_SIG, ECDSA_SIG_free>>;

// Ties together what one curve needs: `width` is the byte length of the private scalar and of each
// point coordinate, and `digest` is the hash that SSH pairs with the curve.
struct Curve {
    const char* keyType;
    const char* identifier; ///< the curve name inside SSH key blobs
    int nid;
    const char* groupName;
    qsizetype width;
    const EVP_MD* (*digest)();
};

// The widths are the field sizes rounded up to whole bytes: 521 bits need 66, since 65 bytes hold
// only 520.
const Curve kCurves[] = {
    {"ecdsa-sha2-nistp256", "nistp256", NID_X9_62_prime256v1, "prime256v1", 32, EVP_sha256},
    {"ecdsa-sha2-nistp384", "nistp384", NID_secp384r1, "secp384r1", 48, EVP_sha384},
    {"ecdsa-sha2-nistp521", "nistp521", NID_secp521r1, "secp521r1", 66, EVP_sha512},
};

// Gives the big-endian magnitude without leading zeros; the number zero gives an empty array.
QByteArray bigNumBytes(const BIGNUM* number) {
    QByteArray bytes(BN_num_bytes(number), Qt::Uninitialized);
    BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

/// Signs `data` with `key` (`digest` none for Ed25519); the DER form for ECDSA.
QByteArray evpSign(EVP_PKEY* key, const EVP_MD* digest, const QByteArray& data) {
    DigestContext context(EVP_MD_CTX_new());
    size_t length = 0;
    const auto* input = reinterpret_cast<const unsigned char*>(data.constData());
    // The first `EVP_DigestSign` has no output buffer and only reports the largest possible
    // length. It signs in one call because Ed25519 has no incremental update form.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, digest, nullptr, key) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &length, input, size_t(data.size())) != 1)
        throw Error(localized("error.ssh.sign"));
    QByteArray signature(qsizetype(length), Qt::Uninitialized);
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, input,
                       size_t(data.size())) != 1)
        throw Error(localized("error.ssh.sign"));
    // A DER-coded ECDSA signature varies in length and is often shorter than the maximum
    // announced, so the unused tail has to go.
    signature.truncate(qsizetype(length));
    return signature;
}

// `seed` must hold at least 32 bytes, because OpenSSL is told to read that many whatever the
// array's size. The caller guarantees it by its size check and `left(32)`.
std::optional<SshAuthMethod> ed25519Method(const QByteArray& seed, const QString& username) {
    PKey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                          reinterpret_cast<const unsigned char*>(seed.constData()), 32),
             EVP_PKEY_free);
    QByteArray publicKey(32, Qt::Uninitialized);
    size_t length = 32;
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey.data()), &length) != 1)
        return std::nullopt;
    const QByteArray blob = SshWireWriter().string("ssh-ed25519").string(publicKey).bytes();
    // The callback copies the shared pointer, which keeps the key alive for as long as any copy of
    // the method exists.
    return SshAuthMethod{username, SshPublicKeyOffer{blob, [key](const QByteArray& data) {
                                                         return evpSign(key.get(), nullptr, data);
                                                     }}};
}

/// The scalar with its leading zeros dropped and zeros put in front up to the curve's width.
std::optional<QByteArray> fittedScalar(QByteArray scalar, qsizetype width) {
    // For a width of 32, a 33-byte scalar with one leading zero becomes 32 bytes, and a 31-byte
    // scalar gets one zero in front. A scalar that is still longer than the width once its zeros
    // are gone cannot belong to the curve and gives nothing.
    qsizetype first = 0;
    while (first < scalar.size() && scalar[first] == '\0')
        ++first;
    scalar.remove(0, first);
    if (scalar.size() > width)
        return std::nullopt;
    return QByteArray(width - scalar.size(), '\0') + scalar;
}

/// The SSH form of an ECDSA signature: mpint r, mpint s (the library adds the outer string).
QByteArray sshEcdsaSignature(const QByteArray& der) {
    // OpenSSL returns r and s wrapped in a DER sequence, while SSH wants two bare mpints, so the
    // signature is decoded and written again.
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    EcdsaSignature signature(d2i_ECDSA_SIG(nullptr, &cursor, long(der.size())));
    if (!signature)
        throw Error(localized("error.ssh.sign"));
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    // The two pointers belong to `signature` and stay valid only as long as it does.
    ECDSA_SIG_get0(signature.get(), &r, &s);
    return SshWireWriter().mpint(bigNumBytes(r)).mpint(bigNumBytes(s)).bytes();
}

std::optional<SshAuthMethod> ecdsaMethod(const Curve& curve, const QByteArray& scalarBytes, const QString& username) {
    BigNum scalar(BN_bin2bn(reinterpret_cast<const unsigned char*>(scalarBytes.constData()), int(scalarBytes.size()), nullptr));
    EcGroup group(EC_GROUP_new_by_curve_name(curve.nid));
    // A private scalar must lie between 1 and the group order minus 1. Zero would give the point
    // at infinity, which has no uncompressed encoding.
    if (!scalar || !group || BN_is_zero(scalar.get()) || BN_cmp(scalar.get(), EC_GROUP_get0_order(group.get())) >= 0)
        return std::nullopt;
    EcPoint point(EC_POINT_new(group.get()));
    // An uncompressed point is one marker byte followed by both coordinates: 65 bytes for P-256,
    // 97 for P-384 and 133 for P-521.
    QByteArray encodedPoint(1 + 2 * curve.width, Qt::Uninitialized);
    if (!point || EC_POINT_mul(group.get(), point.get(), scalar.get(), nullptr, nullptr, nullptr) != 1 ||
        EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED,
                           reinterpret_cast<unsigned char*>(encodedPoint.data()), size_t(encodedPoint.size()),
                           nullptr) != size_t(encodedPoint.size()))
        return std::nullopt;

    ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!builder || OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, curve.groupName, 0) != 1 ||
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar.get()) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, encodedPoint.constData(),
                                         size_t(encodedPoint.size())) != 1)
        return std::nullopt;
    // The builder only refers to the values pushed into it; this call copies them, so `scalar` and
    // `encodedPoint` must live until here.
    Params params(OSSL_PARAM_BLD_to_param(builder.get()));
    PKeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* made = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &made, EVP_PKEY_KEYPAIR, params.get()) != 1)
        return std::nullopt;
    // Takes ownership of `made` right after the success check; from here the key is freed with its
    // last holder.
    PKey key(made, EVP_PKEY_free);

    const QByteArray blob = SshWireWriter().string(curve.keyType).string(curve.identifier).string(encodedPoint).bytes();
    const EVP_MD* digest = curve.digest();
    return SshAuthMethod{username, SshPublicKeyOffer{blob, [key, digest](const QByteArray& data) {
                                                         return sshEcdsaSignature(evpSign(key.get(), digest, data));
                                                     }}};
}

/// The key bytes inside the armour, or nothing when the text is no OpenSSH private key.
std::optional<QByteArray> armouredKeyBytes(const QString& text) {
    // Carriage returns have to be split off as well, because the strict decoding below rejects
    // them. A CRLF ending then leaves an empty line, which adds nothing to the Base64 text.
    static const QRegularExpression newline(QStringLiteral("[\\x{000A}-\\x{000D}\\x{0085}\\x{2028}\\x{2029}]"));
    const QStringList lines = text.split(newline);
    // Only the first line is searched for the marker, so text with a blank line or a comment
    // before the armour gives nothing. `split` returns at least one element, even for empty text.
    if (!lines.first().contains(QLatin1String("OPENSSH PRIVATE KEY")))
        return std::nullopt;
    QByteArray base64;
    for (const QString& line : lines)
        if (!line.startsWith(QLatin1String("-----")))
            base64 += line.toUtf8();
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<SshAuthMethod> privateSectionMethod(const QByteArray& section, const QString& username) {
    SshWireReader reader(section);
    const auto check1 = reader.readUInt32();
    const auto check2 = reader.readUInt32();
    const auto keyType = reader.readUtf8String();
    // The format stores the same random number twice, so that a wrong decryption shows as a
    // mismatch; in an unencrypted key a mismatch means damage.
    if (!check1 || !check2 || *check1 != *check2 || !keyType)
        return std::nullopt;
    if (*keyType == QLatin1String("ssh-ed25519")) {
        if (!reader.readString())
            return std::nullopt;
        const auto privateKey = reader.readString();
        // OpenSSH stores the 32-byte seed followed by the 32-byte public key in this field. Only
        // the seed is used, so 32 bytes are enough.
        if (!privateKey || privateKey->size() < 32)
            return std::nullopt;
        return ed25519Method(privateKey->left(32), username);
    }
    for (const Curve& curve : kCurves) {
        if (*keyType != QLatin1String(curve.keyType))
            continue;
        // Steps over the curve name and the public point to reach the scalar; `ecdsaMethod`
        // computes the point itself.
        if (!reader.readUtf8String() || !reader.readString())
            return std::nullopt;
        const auto scalar = reader.readString();
        const auto fitted = scalar ? fittedScalar(*scalar, curve.width) : std::nullopt;
        return fitted ? ecdsaMethod(curve, *fitted, username) : std::nullopt;
    }
    return std::nullopt;
}

/// A leading "~" or "~user" replaced by that home folder.
QString expandTilde(const QString& path) {
    const qsizetype slash = path.indexOf(u'/');
    // For "~bob/.ssh/id" the slash is at 4 and the user is "bob"; for "~/id" the user is empty and
    // the general expansion takes over. Without a slash, everything after the first character is
    // the user.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    if (!path.startsWith(u'~') || user.isEmpty())
        return expandingTildeInPath(path);
    const passwd* entry = ::getpwnam(user.toLocal8Bit().constData());
    // An unknown user leaves the path as it is, so the caller then looks for a file literally
    // named that way.
    return entry ? QString::fromLocal8Bit(entry->pw_dir) + (slash < 0 ? QString() : path.mid(slash)) : path;
}

} // namespace

std::optional<SshAuthMethod> parseOpenSSHPrivateKey(const QString& text, const QString& username) {
    const auto keyBytes = armouredKeyBytes(text);
    if (!keyBytes)
        return std::nullopt;
    // The explicit length keeps the terminating NUL, which is part of the magic: 14 characters and
    // the zero byte make 15. Built from the pointer alone, the array would stop before it.
    static const QByteArray magic("openssh-key-v1\0", 15);
    SshWireReader reader(*keyBytes);
    const auto readMagic = reader.readBytes(magic.size());
    const auto cipher = reader.readUtf8String();
    const auto kdf = reader.readUtf8String();
    const auto kdfOptions = reader.readString();
    const auto keyCount = reader.readUInt32();
    // One public key and one private section are read whatever `keyCount` says, and only the first
    // key of the section is used.
    const auto publicKey = reader.readString();
    const auto privateSection = reader.readString();
    // An absent `readMagic` compares unequal to `magic`, so input that is too short fails here as
    // well.
    if (readMagic != magic || !cipher || !kdf || !kdfOptions || !keyCount || *keyCount == 0 || !publicKey ||
        !privateSection)
        return std::nullopt;
    if (*cipher != QLatin1String("none")) {
        LogService::log("Encrypted SSH key not supported (cipher: " + *cipher + ")", LogLevel::warning, "SSHKeyParser");
        return std::nullopt;
    }
    return privateSectionMethod(*privateSection, username);
}

SshAuthMethod keyFileAuthMethod(const QString& path, const QString& username) {
    const QString expanded = expandTilde(path);
    if (!QFileInfo::exists(expanded))
        throw SFTPProviderError::keyFileNotFound(expanded);
    QFile file(expanded);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(localized("error.file.read %@ %@", {expanded, file.errorString()}));
    const QByteArray bytes = file.readAll();
    // `readAll` has no failure result of its own: an error midway looks like a shorter file, so
    // the error state is asked separately.
    if (file.error() != QFileDevice::NoError)
        throw Error(localized("error.file.read %@ %@", {expanded, file.errorString()}));
    if (!isValidUtf8(bytes))
        throw Error(localized("error.file.notUtf8 %@", {expanded}));
    auto method = parseOpenSSHPrivateKey(QString::fromUtf8(bytes), username);
    // Every reason for the parser to give nothing ends in this one error, an encrypted key
    // included; for that one the log holds the details.
    if (!method)
        throw SFTPProviderError::unsupportedKeyType("Could not parse key at " + path);
    return std::move(*method);
}

} // namespace ordel
