// Remote resolution over plain parameters: connection strings, forced and removed parameters,
// the refusals, and the remotes a parameter set refers to.

#include "model/Texts.h"
#include "rclone/RcloneError.h"
#include "rclone/RcloneResolution.h"

#include <QtTest>

using namespace ordel;

namespace {

using Stored = QMap<QString, RcloneParameters>;

// Each data row supplies remotes, their stored parameters keyed by name, and a name and path to
// resolve, so the checks run on plain maps with no storage behind them. Rows that must succeed
// compare the whole connection string, while rows that must be refused compare the message and
// status of the RcloneError thrown. The remaining tests check that an error does not leak a
// parameter value, that an exception from the parameter lookup gets through, and which remote
// names a parameter set refers to.
RcloneRemote remote(const QString& name, const QString& type) { return {QUuid::createUuid(), name, type}; }

/// Resolves over stored parameters by remote name, as the remote editor does with unsaved values.
QString resolve(const QString& name, const QString& path, const std::vector<RcloneRemote>& remotes,
                const Stored& stored) {
    // A remote without an entry in `stored` gets an empty parameter map, which is how rows with
    // `Stored{}` describe a remote that has no parameters. The lookup goes by name, so remotes
    // sharing a name would share parameters too.
    return resolveRemoteUsing(name, path, remotes, [&](const RcloneRemote& r) { return stored.value(r.name); });
}

} // namespace

// The macro must stand at global scope, and the alias is needed because the comma in the QMap type
// would split the macro argument. QFETCH and addColumn need both types registered.
Q_DECLARE_METATYPE(Stored)
Q_DECLARE_METATYPE(std::vector<RcloneRemote>)

class TestRcloneResolve : public QObject {
    Q_OBJECT

private slots:
    // The expected form is a colon, the type, the parameters sorted by key with quoted values, a
    // colon, then the path.
    void connectionStrings_data() {
        QTest::addColumn<std::vector<RcloneRemote>>("remotes");
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");

        const std::vector<RcloneRemote> box{remote("box", "sftp")};
        // The stored `type` vanishes from the parameters because it already leads the string. Both
        // checksum commands appear although nothing stored them, and sorting puts them between
        // `host` and `user`.
        QTest::newRow("sftp: type removed, forced added, sorted")
            << box << Stored{{"box", {{"host", "h"}, {"user", "u"}, {"type", "sftp"}}}} << "box" << "data"
            << ":sftp,host='h',md5sum_command='none',sha1sum_command='none',user='u':data";
        // A lone quote would end the value early, so o'neil is written as 'o''neil'. The empty
        // path still leaves the closing colon.
        QTest::newRow("single quote doubled")
            << std::vector{remote("w", "webdav")} << Stored{{"w", {{"user", "o'neil"}}}} << "w" << ""
            << ":webdav,user='o''neil':";
        QTest::newRow("no parameters") << std::vector{remote("l", "local")} << Stored{} << "l" << "/tmp/x"
                                       << ":local:/tmp/x";
        // The stored "false" loses to the forced "true", and the key appears once.
        QTest::newRow("forced value replaces the stored one")
            << std::vector{remote("b", "s3")} << Stored{{"b", {{"directory_markers", "false"}}}} << "b" << "bucket"
            << ":s3,directory_markers='true':bucket";
        // Of the four stored parameters only `host` survives; the other two in the result are the
        // forced ones.
        QTest::newRow("sftp options that bypass pinning are removed")
            << box
            << Stored{{"box", {{"host", "h"}, {"known_hosts_file", "/x"}, {"pin_host_key", "no"}, {"ssh", "ssh -o x"}}}}
            << "box" << "" << ":sftp,host='h',md5sum_command='none',sha1sum_command='none':";
        // The inner remote is resolved first, to :sftp,host='h',... with its own path secret/dir.
        // That whole string then becomes the quoted value of `remote`, so each quote in it is
        // doubled and 'h' turns into ''h''. The requested path docs follows the outer colon only.
        QTest::newRow("crypt wraps a configured remote, quotes doubled again")
            << std::vector{remote("box", "sftp"), remote("vault", "crypt")}
            << Stored{{"box", {{"host", "h"}}}, {"vault", {{"remote", "box:secret/dir"}, {"password", "p"}}}}
            << "vault" << "docs"
            << ":crypt,password='p',remote=':sftp,host=''h'',md5sum_command=''none'',sha1sum_command=''none'':secret/dir',"
               "strict_names='true':docs";
        // An unknown name inside a parameter is no error, unlike an unknown name asked for
        // directly, which is refused.
        QTest::newRow("reference to a remote that is not configured goes as stored")
            << std::vector{remote("vault", "crypt")} << Stored{{"vault", {{"remote", "other:dir"}}}} << "vault" << ""
            << ":crypt,remote='other:dir',strict_names='true':";
        QTest::newRow("a local path wrapped by crypt")
            << std::vector{remote("vault", "crypt")} << Stored{{"vault", {{"remote", "/srv/enc"}}}} << "vault" << "a"
            << ":crypt,remote='/srv/enc',strict_names='true':a";
        // Order in the vector decides: the local remote comes before the webdav one of the same
        // name.
        QTest::newRow("first remote of a name wins")
            << std::vector{remote("d", "local"), remote("d", "webdav")} << Stored{} << "d" << "" << ":local:";
    }
    void connectionStrings() {
        QFETCH(std::vector<RcloneRemote>, remotes);
        QFETCH(Stored, stored);
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(resolve(name, path, remotes, stored), expected);
    }

    // `key` is the message key and `named` fills its placeholder. That is a remote's name in most
    // rows, but the type in the unsupported type rows.
    void refusals_data() {
        QTest::addColumn<std::vector<RcloneRemote>>("remotes");
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("named");

        QTest::newRow("missing remote") << std::vector{remote("a", "local")} << Stored{} << "b"
                                        << "rclone.remote.missing %@" << "b";
        QTest::newRow("crypt wrapping itself")
            << std::vector{remote("c", "crypt")} << Stored{{"c", {{"remote", "c:x"}}}} << "c" << "rclone.remote.loop %@"
            << "c";
        // Resolution goes from a to b and back to a, so the loop spans two remotes and the error
        // names a.
        QTest::newRow("two remotes wrapping each other")
            << std::vector{remote("a", "crypt"), remote("b", "crypt")}
            << Stored{{"a", {{"remote", "b:"}}}, {"b", {{"remote", "a:"}}}} << "a" << "rclone.remote.loop %@" << "a";
        QTest::newRow("inline remote in remote")
            << std::vector{remote("c", "crypt")} << Stored{{"c", {{"remote", ":sftp,host=evil:"}}}} << "c"
            << "rclone.remote.inline %@" << "c";
        // The value starts with an ordinary reference, a:x, so looking only at the start of a
        // value would miss the inline remote behind the quote.
        QTest::newRow("inline remote after a quote")
            << std::vector{remote("u", "union")} << Stored{{"u", {{"upstreams", "a:x ':local:/etc"}}}} << "u"
            << "rclone.remote.inline %@" << "u";
        // `url` is not a reference to a remote, yet its value is checked too.
        QTest::newRow("inline remote after white space")
            << std::vector{remote("w", "webdav")} << Stored{{"w", {{"url", "http://x :s3:"}}}} << "w"
            << "rclone.remote.inline %@" << "w";
        // The request is for c, but the error names box, whose own parameter holds the inline
        // remote.
        QTest::newRow("inline remote in a wrapped remote")
            << std::vector{remote("c", "crypt"), remote("box", "sftp")}
            << Stored{{"c", {{"remote", "box:d"}}}, {"box", {{"host", ":local,x:"}}}} << "c"
            << "rclone.remote.inline %@" << "box";
        // Only values are quoted. Written out, this key would give url='x',pass='y', which reads
        // as two parameters.
        QTest::newRow("parameter name that would add a parameter")
            << std::vector{remote("w", "webdav")} << Stored{{"w", {{"url='x',pass", "y"}}}} << "w"
            << "rclone.remote.parameterName %@" << "w";
        QTest::newRow("parameter name with a colon")
            << std::vector{remote("w", "webdav")} << Stored{{"w", {{"a:b", "y"}}}} << "w"
            << "rclone.remote.parameterName %@" << "w";
        QTest::newRow("empty parameter name")
            << std::vector{remote("w", "webdav")} << Stored{{"w", {{"", "y"}}}} << "w"
            << "rclone.remote.parameterName %@" << "w";
        QTest::newRow("a type the library lacks")
            << std::vector{remote("gd", "drive")} << Stored{{"gd", {{"token", "t"}}}} << "gd"
            << "rclone.type.unsupported %@" << "drive";
        // The type check reaches the wrapped remote as well: c itself is a crypt, and the message
        // names the type of od.
        QTest::newRow("crypt over a type the library lacks")
            << std::vector{remote("c", "crypt"), remote("od", "onedrive")} << Stored{{"c", {{"remote", "od:x"}}}} << "c"
            << "rclone.type.unsupported %@" << "onedrive";
    }
    void refusals() {
        QFETCH(std::vector<RcloneRemote>, remotes);
        QFETCH(Stored, stored);
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(QString, named);
        try {
            // The path stays empty because the refusals come from the remotes and their parameters
            // alone.
            resolve(name, "", remotes, stored);
            QFAIL("resolved");
        } catch (const RcloneError& error) {
            QCOMPARE(error.message, localized(key, {named}));
            QCOMPARE(error.status, 500);
        }
    }

    // The value has a colon after white space, so it is refused like the inline remotes above. The
    // message may name the remote but must not quote the password.
    void refusalNamesNoValue() {
        const std::vector remotes{remote("w", "webdav")};
        try {
            resolve("w", "", remotes, Stored{{"w", {{"pass", "s3cret :x,"}}}});
            QFAIL("resolved");
        } catch (const RcloneError& error) {
            QVERIFY(!error.message.contains("s3cret"));
        }
    }

    // An exception thrown by the parameter lookup must reach the caller as std::runtime_error, so
    // the caller can tell a failed read from a refused remote.
    void sourceFailurePassesUnchanged() {
        const std::vector remotes{remote("a", "local")};
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, resolveRemoteUsing("a", "", remotes, [](const RcloneRemote&) -> RcloneParameters {
            throw std::runtime_error("keychain locked");
        }));
    }

    void referencedRemotes_data() {
        QTest::addColumn<RcloneParameters>("parameters");
        QTest::addColumn<QStringList>("names");
        // Word by word: a:x gives a, b=c:y gives c because the name starts after the equals sign,
        // :z is inline and d has no colon, so neither gives a name.
        QTest::newRow("upstreams words") << RcloneParameters{{"upstreams", "a:x b=c:y :z d"}} << QStringList{"a", "c"};
        // A name ends at the first colon, so f=g:h:ro gives g. Surplus spaces between words add no
        // empty names.
        QTest::newRow("remote and upstreams") << RcloneParameters{{"remote", "box:p"}, {"upstreams", " e:  f=g:h:ro "}}
                                              << QStringList{"box", "e", "g"};
        QTest::newRow("inline remote gives no name") << RcloneParameters{{"remote", ":local:/x"}} << QStringList{};
        QTest::newRow("no colon gives no name") << RcloneParameters{{"remote", "/srv"}} << QStringList{};
        // In k:= the equals sign comes after the colon and must not cost the name k; =m: has
        // nothing before the equals sign and still gives m.
        QTest::newRow("equals with empty tail") << RcloneParameters{{"upstreams", "k:= =m:"}} << QStringList{"k", "m"};
    }
    void referencedRemotes() {
        QFETCH(RcloneParameters, parameters);
        QFETCH(QStringList, names);
        // Compared as sets, so neither order nor repetition of the names matters.
        QCOMPARE(ordel::referencedRemotes(parameters), QSet<QString>(names.begin(), names.end()));
    }
};

QTEST_GUILESS_MAIN(TestRcloneResolve)
#include "TestRcloneResolve.moc"
