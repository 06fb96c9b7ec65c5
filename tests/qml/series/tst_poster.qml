import QtQuick
import QtTest
import Ombrel 1.0

TestCase {
    id: tc
    name: "PosterImage"
    width: 400
    height: 300
    when: windowShown

    property string base: ""
    property int serial: 0

    // The test case itself is never shown; items under test live on a stage in its window.
    Item {
        id: stage
        parent: tc.parent
        width: 400
        height: 300
    }

    Component {
        id: posterComponent
        PosterImage {
            width: 200
            height: 150
            decodeSize: Qt.size(400, 300)
        }
    }

    function initTestCase() {
        base = posterServer.start()
        verify(base.length > 0, "the poster server could not listen")
    }

    function init() {
        posterServer.reset()
    }

    // Qt's image element itself warns about every failed load; nothing else may warn.
    function cleanup() {
        compare(fixture.takeWarnings().filter(w => w.indexOf("QML PosterImage:") < 0), [])
    }

    // Every test uses paths of its own, so the shared image cache never answers for the server.
    function uniquePath() {
        serial += 1
        return "/poster/" + Date.now() + "-" + serial + ".png"
    }

    function requestsFor(path) {
        return posterServer.requests.filter(r => r.path === path)
    }

    function test_empty_url_requests_nothing() {
        const p = createTemporaryObject(posterComponent, stage)
        verify(!p.visible)
        compare(p.tries, 0)
        verify(!findChild(p, "retryTimer").running)
        // A poster with a picture, made after it, is served; by then the empty one has asked for
        // nothing, and no retry of it is due.
        const path = uniquePath()
        const other = createTemporaryObject(posterComponent, stage, { url: base + path })
        tryCompare(other, "status", Image.Ready, 5000)
        verify(!p.visible)
        compare(p.tries, 0)
        verify(!findChild(p, "retryTimer").running)
        compare(posterServer.requests.length, 1)
        compare(requestsFor(path).length, 1)
    }

    function test_loaded_poster_shows() {
        const path = uniquePath()
        const p = createTemporaryObject(posterComponent, stage, { url: base + path })
        verify(!p.visible)
        tryCompare(p, "status", Image.Ready, 5000)
        verify(p.visible)
        compare(p.fillMode, Image.PreserveAspectCrop)
        compare(requestsFor(path).length, 1)
    }

    // failures: how many times the server drops the connection before it answers.
    function test_retries_data() {
        return [
            { tag: "served at the second try", failures: 1, requests: 2, shows: true },
            { tag: "served at the third try", failures: 2, requests: 3, shows: true },
            { tag: "given up after three tries", failures: 3, requests: 3, shows: false },
        ]
    }
    // Each retry waits on the poster's own timer; the test checks the wait it is given and then
    // lets it expire at once.
    function test_retries(data) {
        posterServer.failures = data.failures
        const path = uniquePath()
        const p = createTemporaryObject(posterComponent, stage, { url: base + path })
        const timer = findChild(p, "retryTimer")
        verify(timer)
        const waits = []
        for (;;) {
            tryVerify(() => p.status === Image.Ready || p.status === Image.Error, 8000)
            if (p.status === Image.Ready || !timer.running)
                break
            waits.push(timer.interval)
            timer.stop()
            timer.triggered()
        }
        compare(p.visible, data.shows)
        compare(p.status, data.shows ? Image.Ready : Image.Error)
        // The second request 750 ms after the first failure, the third 1500 ms after the second.
        compare(waits, [750, 1500].slice(0, data.requests - 1))
        compare(requestsFor(path).length, data.requests)
        if (!data.shows)
            compare(p.tries, 2)
    }

    function test_new_url_starts_over() {
        posterServer.failures = 3
        const first = uniquePath()
        const p = createTemporaryObject(posterComponent, stage, { url: base + first })
        const timer = findChild(p, "retryTimer")
        for (let i = 0; i < 2; ++i) {
            tryVerify(() => p.status === Image.Error && timer.running, 8000)
            timer.stop()
            timer.triggered()
        }
        tryVerify(() => requestsFor(first).length === 3 && p.status === Image.Error && p.tries === 2, 8000)
        verify(!timer.running)
        posterServer.failures = 0
        const second = uniquePath()
        p.url = base + second
        compare(p.tries, 0)
        tryCompare(p, "status", Image.Ready, 5000)
        compare(requestsFor(second).length, 1)
    }

    function test_same_url_again_keeps_count() {
        posterServer.failures = 1
        const path = uniquePath()
        const p = createTemporaryObject(posterComponent, stage, { url: base + path })
        tryCompare(p, "tries", 1, 5000)
        p.url = base + path
        compare(p.tries, 1)
        tryCompare(p, "status", Image.Ready, 5000)
        compare(requestsFor(path).length, 2)
    }

    // A poster that loaded once shows at once elsewhere: a small one is decoded at its own size
    // whatever the decode size, so every use shares one request.
    function test_shared_cache() {
        const path = uniquePath()
        const a = createTemporaryObject(posterComponent, stage, { url: base + path })
        tryCompare(a, "status", Image.Ready, 5000)
        const b = createTemporaryObject(posterComponent, stage, { url: base + path })
        tryCompare(b, "status", Image.Ready, 5000)
        compare(requestsFor(path).length, 1)
        const small = createTemporaryObject(posterComponent, stage,
                                            { url: base + path, decodeSize: Qt.size(128, 96) })
        tryCompare(small, "status", Image.Ready, 5000)
        verify(small.visible)
        compare(requestsFor(path).length, 1)
    }

    // A poster is never decoded above its own size, and one larger than needed is decoded just
    // large enough to cover the decode size (the 1600 x 900 test poster: 533 x 300 for 400 x 300).
    function test_decode_size_data() {
        return [
            { tag: "small poster, large tile", big: false, decode: Qt.size(400, 300), w: 40, h: 30, requests: 1 },
            { tag: "small poster, thumbnail", big: false, decode: Qt.size(128, 96), w: 40, h: 30, requests: 1 },
            { tag: "large poster, large tile", big: true, decode: Qt.size(400, 300), w: 534, h: 300, requests: 2 },
            { tag: "large poster, thumbnail", big: true, decode: Qt.size(128, 96), w: 171, h: 96, requests: 2 },
        ]
    }
    function test_decode_size(data) {
        const path = uniquePath() + (data.big ? "-big" : "")
        const p = createTemporaryObject(posterComponent, stage, { url: base + path, decodeSize: data.decode })
        tryVerify(() => p.status === Image.Ready && requestsFor(path).length === data.requests
                        && p.implicitWidth <= (data.big ? 1599 : 40), 5000)
        tryCompare(p, "status", Image.Ready, 5000)
        verify(p.visible)
        fuzzyCompare(p.implicitWidth, data.w, 1)
        fuzzyCompare(p.implicitHeight, data.h, 1)
        compare(p.fillMode, Image.PreserveAspectCrop)
        compare(requestsFor(path).length, data.requests)
    }

    function test_local_file_poster_that_fails() {
        const p = createTemporaryObject(posterComponent, stage, { url: fixture.brokenImage() })
        const timer = findChild(p, "retryTimer")
        for (let i = 0; i < 2; ++i) {
            tryVerify(() => p.status === Image.Error && timer.running, 5000)
            timer.stop()
            timer.triggered()
        }
        tryCompare(p, "status", Image.Error, 5000)
        compare(p.tries, 2)
        verify(!timer.running, "given up")
        verify(!p.visible)
    }
}
