#pragma once

// The application folder's code signature: a detached Ed25519 signature over a manifest of every entry
// below the folder. The running application carries the publisher's public key in its own folder and
// accepts an application only when that key signed it; the key is read at run time, never built in.
//
// Manifest (UTF-8, each line ended by a line feed), the bytes that are signed:
//   "fernwake-signature-manifest 1"
//   one line per entry, sorted by the UTF-8 bytes of the relative path:
//     "f <mode> <sha256 of the content> <path>"   regular file
//     "d <mode> - <path>"                          folder
//     "l <mode> <sha256 of the link text> <path>"  symbolic link (never followed)
// <path> is relative to the application folder with "/" separators; <mode> is the permission bits
// without the write bits (mode & 0555) as four octal digits, since the image is unpacked read-only and
// the installed copy is writable. The signature file itself is left out. A name holding a control
// character or invalid UTF-8, or an entry of any other type, makes the folder unsignable.
// scripts/make-release writes the same manifest on the publisher's side.

#include <QByteArray>
#include <QString>

#include <optional>

namespace fernwake {

class CodeSignature {
public:
    // Inside an application folder: the 64-byte raw signature, and the publisher's public key (PEM).
    static QString signatureRelativePath() { return QStringLiteral("share/fernwake/code-signature.ed25519"); }
    static QString publisherKeyRelativePath() { return QStringLiteral("share/fernwake/publisher-key.pem"); }

    // The manifest of appFolder, or nothing (with the reason in *error) when it cannot be made.
    static std::optional<QByteArray> manifest(const QString& appFolder, QString* error = nullptr);

    // The publisher key that the application folder carries, or nothing when it is missing, unreadable
    // or not an Ed25519 public key.
    static std::optional<QByteArray> publisherKey(const QString& appFolder);

    // Whether appFolder is a real folder (not a link) whose signature file holds a valid Ed25519
    // signature of its manifest by publicKeyPem. The reason for a refusal goes to *error.
    static bool verify(const QString& appFolder, const QByteArray& publicKeyPem, QString* error = nullptr);

    // The folder of the running application: the parent of the executable's "bin" folder
    // (Fernwake.app/bin/fernwake), else the executable's own folder.
    static QString runningApplicationFolder();
};

} // namespace fernwake
