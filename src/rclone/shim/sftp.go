package main

import (
	"context"
	"errors"
	"fmt"
	"net"
	"os"
	"strings"
	"time"

	"github.com/rclone/rclone/fs"
	"github.com/rclone/rclone/fs/config/configmap"
	"golang.org/x/crypto/ssh"
	"golang.org/x/crypto/ssh/knownhosts"
)

// rclone 1.60's sftp backend accepts any server key unless it is given a known_hosts file, and
// it has no "host_keys" option. Every sftp fs is therefore made here with a private known_hosts
// file holding exactly the keys pinned in "host_keys", and refused when none is pinned.
func guardSftpBackend() {
	info, err := fs.Find("sftp")
	if err != nil {
		panic(err)
	}
	newFs := info.NewFs
	info.NewFs = func(ctx context.Context, name, root string, m configmap.Mapper) (fs.Fs, error) {
		pinned, err := pinnedKeys(m)
		if err != nil {
			return nil, err
		}
		knownHostsFile, err := writeKnownHosts(pinned, port(m))
		if err != nil {
			return nil, err
		}
		// The backend reads the file once, while it is made.
		defer os.Remove(knownHostsFile)
		f, err := newFs(ctx, name, root, pinnedKeysMapper{m, knownHostsFile})
		if err != nil && strings.Contains(err.Error(), keyMismatch) {
			host, _ := m.Get("host")
			err = errors.New(strings.ReplaceAll(err.Error(), keyMismatch, refusalText(host, port(m), pinned)))
		}
		return f, err
	}
}

// keyMismatch is how Go's known_hosts check refuses a key, whatever its type.
const keyMismatch = "knownhosts: key mismatch"

// refusalText tells the two refusals apart with a handshake of our own that stops at the
// server's key: the client negotiates the same key type as the backend's did.
func refusalText(host, port string, pinned []ssh.PublicKey) string {
	var offered ssh.PublicKey
	config := &ssh.ClientConfig{
		User: "ordel-host-key-probe",
		HostKeyCallback: func(_ string, _ net.Addr, key ssh.PublicKey) error {
			offered = key
			return errors.New("host key received")
		},
		Timeout: 30 * time.Second,
	}
	if client, err := ssh.Dial("tcp", net.JoinHostPort(host, port), config); err == nil {
		client.Close()
	}
	if offered == nil {
		return hostKeyMismatchText
	}
	for _, key := range pinned {
		if key.Type() == offered.Type() {
			return hostKeyMismatchText
		}
	}
	return noPinnedKeyText + " (" + offered.Type() + ")"
}

// pinnedKeysMapper hands the backend our known_hosts file whatever else was configured.
type pinnedKeysMapper struct {
	configmap.Mapper
	knownHostsFile string
}

func (m pinnedKeysMapper) Get(key string) (string, bool) {
	if key == "known_hosts_file" {
		return m.knownHostsFile, true
	}
	return m.Mapper.Get(key)
}

var errNoPinnedKey = errors.New("sftp: " + noPinnedKeyText + ": the remote has no pinned host key")

// pinnedKeys are the keys of "host_keys"; there must be at least one.
func pinnedKeys(m configmap.Mapper) ([]ssh.PublicKey, error) {
	text, _ := m.Get("host_keys")
	keys, err := parsePinnedKeys(text)
	if err == nil && len(keys) == 0 {
		err = errNoPinnedKey
	}
	return keys, err
}

// writeKnownHosts writes the keys into a new file readable only by us.
func writeKnownHosts(keys []ssh.PublicKey, port string) (string, error) {
	var lines strings.Builder
	for _, key := range keys {
		// The file serves this one server only, so its lines match any host name on the port.
		lines.WriteString(knownhosts.Line([]string{"*:" + port}, key) + "\n")
	}
	file, err := os.CreateTemp("", "ordel-known-hosts-*") // mode 0600
	if err != nil {
		return "", err
	}
	_, err = file.WriteString(lines.String())
	if closeErr := file.Close(); err == nil {
		err = closeErr
	}
	if err != nil {
		os.Remove(file.Name())
		return "", err
	}
	return file.Name(), nil
}

func port(m configmap.Mapper) string {
	if port, _ := m.Get("port"); port != "" {
		return port
	}
	return "22"
}

// parsePinnedKeys reads OpenSSH key texts ("type base64") separated by ",".
func parsePinnedKeys(text string) ([]ssh.PublicKey, error) {
	var keys []ssh.PublicKey
	for _, piece := range strings.Split(text, ",") {
		piece = strings.Trim(piece, " \t")
		if piece == "" {
			continue
		}
		key, _, _, _, err := ssh.ParseAuthorizedKey([]byte(piece))
		if err != nil {
			return nil, fmt.Errorf("sftp: a pinned host key cannot be read: %w", err)
		}
		keys = append(keys, key)
	}
	return keys, nil
}
