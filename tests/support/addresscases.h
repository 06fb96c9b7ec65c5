#pragma once

#include <QString>
#include <QTest>

// Device address texts as a person types them or a file holds them, with the address each must
// stand for: the canonical text, or "" when the text must be refused. Both programs' tests add
// these rows wherever such a text enters, so every entry point follows one rule.
// Columns: "text" (QString), "canonical" (QString), "ipv4" (bool: the canonical text is IPv4).
inline void addAddressRows()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("canonical");
    QTest::addColumn<bool>("ipv4");
    const auto valid4 = [](const char *row, const char *text, const char *canonical) {
        QTest::newRow(row) << QString::fromLatin1(text) << QString::fromLatin1(canonical) << true;
    };
    const auto valid6 = [](const char *row, const char *text, const char *canonical) {
        QTest::newRow(row) << QString::fromLatin1(text) << QString::fromLatin1(canonical) << false;
    };
    const auto refused = [](const char *row, const char *text) {
        QTest::newRow(row) << QString::fromLatin1(text) << QString() << false;
    };

    valid4("IPv4", "10.77.0.10", "10.77.0.10");
    valid4("IPv4 with zero parts", "10.0.0.1", "10.0.0.1");
    valid4("IPv4 highest parts", "254.255.255.254", "254.255.255.254");
    valid4("blanks around", "  10.77.0.10\t", "10.77.0.10");
    refused("leading zeros", "192.168.001.010");
    refused("leading zero of one part", "10.77.0.01");
    refused("short form of three parts", "10.77.10");
    refused("short form of two parts", "10.5");
    refused("one number", "167772170");
    refused("hexadecimal parts", "0x0a.77.0.10");
    refused("part above 255", "999.1.1.1");
    refused("five parts", "10.77.0.10.5");
    refused("trailing dot", "10.77.0.10.");
    refused("empty part", "10..0.10");
    refused("sign", "+10.77.0.10");
    refused("inner blank", "10.77. 0.10");
    refused("0.0.0.0", "0.0.0.0");
    refused("broadcast", "255.255.255.255");
    refused("multicast", "224.0.0.251");
    refused("multicast, highest", "239.255.255.250");
    refused("host name", "localhost");
    refused("dotted host name", "tv.local");
    valid6("IPv6 loopback", "::1", "::1");
    valid6("IPv6 long form", "fe80:0:0:0:0:0:0:1", "fe80::1");
    valid6("IPv6 upper case", "2001:DB8::A", "2001:db8::a");
    valid6("scoped IPv6", "fe80::1%lo", "fe80::1%lo");
    refused("IPv6 unspecified", "::");
    refused("IPv6 multicast", "ff02::1");
    refused("IPv6 not parsable", "fe80::1::2");
    refused("empty", "");
    refused("blanks only", "   ");
}
