// A loopback SFTP server for the tests, built on pkg/sftp's plain Server: it runs a handle's
// writes on several workers while other requests go on, and its rename replaces an existing
// target. It has no shell: exec requests are refused.
//
// Usage: gosftp -root DIR -authorized FILE
// Prints "port N" and "hostkey LINE" (an authorized_keys line of its ed25519 host key), then
// serves until it is killed.
package main

import (
	"crypto/ed25519"
	"crypto/rand"
	"flag"
	"fmt"
	"io"
	"log"
	"net"
	"os"
	"strings"

	"github.com/pkg/sftp"
	"golang.org/x/crypto/ssh"
)

func main() {
	root := flag.String("root", "", "folder the server starts in (realpath of \".\")")
	authorized := flag.String("authorized", "", "file with the one public key that may log in")
	flag.Parse()

	allowed := loadAuthorizedKey(*authorized)
	config := &ssh.ServerConfig{
		PublicKeyCallback: func(_ ssh.ConnMetadata, key ssh.PublicKey) (*ssh.Permissions, error) {
			if string(key.Marshal()) == string(allowed.Marshal()) {
				return nil, nil
			}
			return nil, fmt.Errorf("key not authorized")
		},
	}
	// What our libssh2 client offers: AES-CTR with HMAC-SHA2, an ed25519 host key.
	config.Ciphers = []string{"aes128-ctr", "aes192-ctr", "aes256-ctr"}
	config.MACs = []string{"hmac-sha2-256", "hmac-sha2-512", "hmac-sha1"}
	config.AddHostKey(newHostKey())

	if err := os.Chdir(*root); err != nil {
		log.Fatalf("root: %v", err)
	}
	listener, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		log.Fatalf("listen: %v", err)
	}
	fmt.Printf("port %d\n", listener.Addr().(*net.TCPAddr).Port)
	os.Stdout.Sync()
	for {
		conn, err := listener.Accept()
		if err != nil {
			log.Fatalf("accept: %v", err)
		}
		go serveConnection(conn, config)
	}
}

func loadAuthorizedKey(path string) ssh.PublicKey {
	line, err := os.ReadFile(path)
	if err != nil {
		log.Fatalf("authorized key: %v", err)
	}
	key, _, _, _, err := ssh.ParseAuthorizedKey(line)
	if err != nil {
		log.Fatalf("authorized key: %v", err)
	}
	return key
}

func newHostKey() ssh.Signer {
	_, private, err := ed25519.GenerateKey(rand.Reader)
	if err != nil {
		log.Fatalf("host key: %v", err)
	}
	signer, err := ssh.NewSignerFromKey(private)
	if err != nil {
		log.Fatalf("host key: %v", err)
	}
	fmt.Printf("hostkey %s\n", strings.TrimSpace(string(ssh.MarshalAuthorizedKey(signer.PublicKey()))))
	return signer
}

func serveConnection(conn net.Conn, config *ssh.ServerConfig) {
	defer conn.Close()
	_, channels, requests, err := ssh.NewServerConn(conn, config)
	if err != nil {
		return
	}
	go ssh.DiscardRequests(requests)
	for newChannel := range channels {
		if newChannel.ChannelType() != "session" {
			newChannel.Reject(ssh.UnknownChannelType, "only sessions")
			continue
		}
		channel, channelRequests, err := newChannel.Accept()
		if err != nil {
			continue
		}
		go serveSession(channel, channelRequests)
	}
}

func serveSession(channel ssh.Channel, requests <-chan *ssh.Request) {
	defer channel.Close()
	for request := range requests {
		isSftp := request.Type == "subsystem" && len(request.Payload) > 4 && string(request.Payload[4:]) == "sftp"
		request.Reply(isSftp, nil)
		if !isSftp {
			continue
		}
		go ssh.DiscardRequests(requests)
		server, err := sftp.NewServer(channel)
		if err != nil {
			return
		}
		if err := server.Serve(); err != nil && err != io.EOF {
			log.Printf("sftp: %v", err)
		}
		return
	}
}
