#pragma once

// The real discovery service, but a sweep sends nothing: it runs from refresh() until a test
// ends it with finish() and the devices it names, which the service hands out as it hands out a
// real sweep's result (scanning already false when `finished` arrives).

#include "discoveryservice.h"

#include <QVariantList>

class ScriptedDiscovery : public DiscoveryService
{
    Q_OBJECT
    // Sweeps started so far (a refresh while one runs starts none).
    Q_PROPERTY(int refreshCalls READ refreshCalls NOTIFY refreshCallsChanged)

public:
    explicit ScriptedDiscovery(QObject *parent = nullptr);

    int refreshCalls() const { return m_refreshCalls; }

    // devices: maps with name, ip, id, model, tuners and flags (bit 0 shares the library).
    Q_INVOKABLE void finish(const QVariantList &devices);
    // Ends a running sweep with nothing found and counts from zero again.
    Q_INVOKABLE void reset();

signals:
    void refreshCallsChanged();

protected:
    void startSweep() override;

private:
    int m_refreshCalls = 0;
};
