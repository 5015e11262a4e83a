#!/usr/bin/python3
"""Reads an `strace -f -e trace=%network` log and lists every socket call
that could reach outside the machine; exits 1 if there is one.

  tests/app/net-guard.py <strace-log>

Flagged: an IPv4/IPv6 address (in connect, sendto, sendmsg, bind, …) outside
the loopback network, anything to port 53 (a DNS query, even to a resolver
stub on 127.0.0.53), and connections to the local name services that answer
host names by asking the network (systemd-resolved, nscd). Unix sockets,
netlink and loopback traffic are the machine's own business.
"""
import ipaddress
import re
import sys

ADDRESS = re.compile(
    r'sa_family=AF_INET6?, sin6?_port=htons\((?P<port>\d+)\),'
    r'.*?(?:inet_addr\("(?P<v4>[^"]+)"\)|inet_pton\(AF_INET6, "(?P<v6>[^"]+)")')
NAME_SERVICES = ("/run/systemd/resolve/", "/var/run/nscd/", "/run/nscd/")
UNIX_PATH = re.compile(r'sa_family=AF_UNIX, sun_path="(?P<path>[^"]*)"')


def outside(line):
    """Why this strace line reaches outside, or None."""
    for m in ADDRESS.finditer(line):
        address = ipaddress.ip_address(m["v4"] or m["v6"])
        mapped = getattr(address, "ipv4_mapped", None)
        if int(m["port"]) == 53:
            return f"DNS query to {address}"
        if not (address.is_loopback or (mapped is not None and mapped.is_loopback)):
            return f"address {address} port {m['port']}"
    for m in UNIX_PATH.finditer(line):
        if m["path"].startswith(NAME_SERVICES):
            return f"name service {m['path']}"
    return None


def main():
    found = []
    with open(sys.argv[1], errors="replace") as log:
        for line in log:
            why = outside(line)
            if why:
                found.append(f"{why}: {line.strip()}")
    for entry in found:
        print(entry)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
