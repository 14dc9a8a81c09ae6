"""The SFTP packets of one session, relayed between its client and OpenSSH's sftp-server, for the
test subsystems that sshd runs as their ForceCommand to stand in between."""

import os
import struct
import subprocess
import sys
import threading

SFTP_SERVER = "/usr/lib/openssh/sftp-server"
FXP_VERSION, FXP_STATUS, FX_FAILURE = 2, 101, 4


def read_exactly(stream, count):
    data = b""
    while len(data) < count:
        chunk = stream.read(count - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def read_packet(stream):
    header = read_exactly(stream, 4)
    if header is None:
        return None
    body = read_exactly(stream, struct.unpack(">I", header)[0])
    return None if body is None else header + body


def packet_type(packet):
    return packet[4]


def request_id(packet):
    return struct.unpack_from(">I", packet, 5)[0]


def failure_status(answered_id, message):
    text = message.encode()
    body = struct.pack(">BII", FXP_STATUS, answered_id, FX_FAILURE)
    body += struct.pack(">I", len(text)) + text + struct.pack(">I", 0)
    return struct.pack(">I", len(body)) + body


class Relay:
    """sftp-server behind this program's standard input and output. Commands other than the
    sftp subsystem run unchanged instead. Each answer goes through `on_answer`, which gives the
    bytes sent to the client."""

    def __init__(self, on_answer=lambda packet: packet):
        command = os.environ.get("SSH_ORIGINAL_COMMAND", "")
        if command != "internal-sftp":
            os.execv("/bin/sh", ["sh", "-c", command])
        # Its standard error is not the channel's: the channel closes when this program ends.
        self._server = subprocess.Popen([SFTP_SERVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        self._out = sys.stdout.buffer
        self._out_lock = threading.Lock()

        def answers():
            while (packet := read_packet(self._server.stdout)) is not None:
                self.answer(on_answer(packet))

        threading.Thread(target=answers, daemon=True).start()

    def requests(self):
        """The client's packets, until it closes the channel."""
        while (packet := read_packet(sys.stdin.buffer)) is not None:
            yield packet

    def answer(self, packet):
        """Sends bytes to the client."""
        with self._out_lock:
            self._out.write(packet)
            self._out.flush()

    def forward(self, packet):
        """Passes a request on to sftp-server."""
        self._server.stdin.write(packet)
        self._server.stdin.flush()

    def end(self):
        """Returns once sftp-server has carried out every request passed on and ended."""
        self._server.stdin.close()
        self._server.wait()
