// The page side of the browser's GLUT (Glut.cpp), of its failures and of the snapshot download
// (SnapshotFile.cpp): the canvas's size, its pointer (mouse, touch and pen), wheel and keyboard
// events, the display frames, the WebGL context's loss, and downloads.
//
// What the page may set on Module: canvas; webgl, the WebGL context that the page made on the
// canvas, with the attributes it chose; touchButton, the GLUT button (0 left, 1 middle, 2
// right) that a touch or a pen's tip is, 0 unless set; usedKeys, the characters of the keys that
// the program acts on, whose default actions the browser does not take (every key's, unless set);
// and the callbacks onNoWebGL(), onFailure(what, details), onContextLost(), onContextRestored(),
// onWindowClosed(), onCount(name, value) and onFrameShown(waited, drawn), and describe(error),
// the text of an error for onFailure.
//
// For tests and measurements Module counts, and tells onCount of each new value: inputEvents, the
// input events handed to the program; framesShown, the frames shown, of which waitingFramesShown
// had waited since a swap in an input callback and framesDrawn were drawn on the canvas anew (not
// the picture that it showed already); and sameFrames, the frames shown in a row since the last
// one drawn anew. firstFrameTime is when the first frame was shown, in ms since the page's
// navigation started.

var LibraryPallwickWeb = {
  // The window's page state: the listeners to take off at the end, the buttons held since a press
  // on the canvas and the pointer that holds them, the pointer's last place on the canvas.
  $webWindow__deps: ['$callUserCallback'],
  $webWindow: {
    listeners: [],
    observer: null,
    running: false,
    lost: false,        // the WebGL context is lost, until the browser restores it
    held: 0,            // GLUT's buttons held, a bit each (1 << button)
    contact: null,      // the pointerId of the mouse, finger or pen holding them
    contactButton: 0,   // the GLUT button that the contact of a finger or pen's tip is, while it lasts
    x: 0,               // the pointer's last place, in the canvas's CSS pixels (the window's pixels)
    y: 0,
    pageTitle: null,

    listen: function(target, type, handler, options) {
      target.addEventListener(type, handler, options);
      webWindow.listeners.push([target, type, handler, options]);
    },

    // The pointer's place on the canvas in the window's pixels, which are the canvas's CSS pixels.
    place: function(event) {
      var box = Module['canvas'].getBoundingClientRect();
      webWindow.x = Math.floor(event.clientX - box.left);
      webWindow.y = Math.floor(event.clientY - box.top);
    },

    // The window's size in its own pixels: the canvas's size on the page, in whole CSS pixels.
    cssSize: function() {
      var canvas = Module['canvas'];
      return {width: Math.max(1, Math.round(canvas.clientWidth)),
              height: Math.max(1, Math.round(canvas.clientHeight))};
    },

    count: function(name) {
      var value = Module[name] = (Module[name] || 0) + 1;
      if (Module['onCount']) Module['onCount'](name, value);
    },

    // Calls into the program. An exception or a trap there stops the window: the page says what
    // happened.
    call: function(f) {
      try {
        callUserCallback(f);
      } catch (error) {
        webWindow.stop();
        if (Module['onFailure']) {
          var details = Module['describe'] ? Module['describe'](error) : String(error);
          Module['onFailure']('pallwick stopped because of an error in its code.', details);
        }
      }
    },

    // Takes the window's listeners off and ends its display frames.
    stop: function() {
      webWindow.running = false;
      webWindow.listeners.forEach(function(l) { l[0].removeEventListener(l[1], l[2], l[3]); });
      webWindow.listeners = [];
      if (webWindow.observer) webWindow.observer.disconnect();
    },
  },

  webOpenWindow__deps: ['$webWindow'],
  webOpenWindow: function(title, size) {
    var canvas = Module['canvas'];
    if (!canvas) return 0;
    // The page's title names the page, and the window's title follows it.
    if (webWindow.pageTitle === null) webWindow.pageTitle = document.title;
    var name = UTF8ToString(title);
    document.title = name ? webWindow.pageTitle + ' \u2014 ' + name : webWindow.pageTitle;
    // The window is the canvas as the page has sized it, in CSS pixels; its drawing buffer has the
    // device pixels that the page gave it before making the WebGL context.
    var css = webWindow.cssSize();
    HEAP32[size >> 2] = css.width;
    HEAP32[(size >> 2) + 1] = css.height;
    HEAP32[(size >> 2) + 2] = canvas.width;
    HEAP32[(size >> 2) + 3] = canvas.height;
    return 1;
  },

  // Makes the page's WebGL context Emscripten's current one; its handle, or 0 when there is none.
  webTakeContext__deps: ['$GL'],
  webTakeContext: function() {
    var context = Module['webgl'];
    if (!context) return 0;
    var handle = GL.registerContext(context, Object.assign({majorVersion: 1}, context.getContextAttributes()));
    GL.makeContextCurrent(handle);
    return handle;
  },

  webNoWebGL: function() {
    if (Module['onNoWebGL']) Module['onNoWebGL']();
  },

  webFailure__deps: ['$webWindow'],
  webFailure: function(what, details) {
    webWindow.stop();
    if (Module['onFailure']) Module['onFailure'](UTF8ToString(what), UTF8ToString(details));
  },

  webFrameShown__deps: ['$webWindow'],
  webFrameShown: function(waited, drawn) {
    if (Module['firstFrameTime'] === undefined) Module['firstFrameTime'] = performance.now();
    if (drawn) {
      Module['sameFrames'] = 0;
      webWindow.count('framesDrawn');
    } else {
      webWindow.count('sameFrames');
    }
    if (waited) webWindow.count('waitingFramesShown');
    webWindow.count('framesShown');
    if (Module['onFrameShown']) Module['onFrameShown'](waited, drawn);
  },

  webSetCursor: function(hidden) {
    Module['canvas'].style.cursor = hidden ? 'none' : '';
  },

  webStartLoop__deps: ['$webWindow', '$runtimeKeepalivePush'],
  webStartLoop: function() {
    var canvas = Module['canvas'];
    var listen = webWindow.listen;
    var deliver = function(f) {
      webWindow.count('inputEvents');
      webWindow.call(f);
    };
    runtimeKeepalivePush();
    webWindow.running = true;
    // While the context is lost nothing can be drawn: the program waits for it.
    var frame = function() {
      if (!webWindow.running) return;
      if (!webWindow.lost) webWindow.call(_webDisplayFrame);
      if (webWindow.running) requestAnimationFrame(frame);
    };

    // The canvas's drawing buffer has its size on the page in device pixels, also after a change
    // of the device pixel ratio alone (a zoom, a move to another screen), which the observer of
    // the device pixel box reports; where there is none, a query of the ratio watches for it.
    // Its measure is exact where the ratio is not a whole number (the box snapped to the device's
    // pixels), but an emulated ratio (a browser's device mode) is not in it: a measure more than a
    // pixel away from the ratio's is not taken.
    var devicePixels = null;  // what the observer measured last, where it measures device pixels
    var pixels = function(css, measured) {
      var computed = Math.round(css * devicePixelRatio);
      return Math.max(1, measured !== undefined && Math.abs(measured - computed) <= 1 ? measured : computed);
    };
    var follow = function() {
      var css = webWindow.cssSize();
      var width = css.width, height = css.height;
      var pixelWidth = pixels(width, devicePixels ? devicePixels.inlineSize : undefined);
      var pixelHeight = pixels(height, devicePixels ? devicePixels.blockSize : undefined);
      if (canvas.width !== pixelWidth) canvas.width = pixelWidth;
      if (canvas.height !== pixelHeight) canvas.height = pixelHeight;
      webWindow.call(function() { _webReshape(width, height, pixelWidth, pixelHeight); });
    };
    webWindow.observer = new ResizeObserver(function(entries) {
      var box = entries[entries.length - 1].devicePixelContentBoxSize;
      devicePixels = box ? box[0] : null;
      follow();
    });
    if (window.ResizeObserverEntry && 'devicePixelContentBoxSize' in ResizeObserverEntry.prototype) {
      webWindow.observer.observe(canvas, {box: 'device-pixel-content-box'});
    } else {
      webWindow.observer.observe(canvas);
      var watchRatio = function() {
        var query = matchMedia('(resolution: ' + devicePixelRatio + 'dppx)');
        var changed = function() {
          follow();
          if (webWindow.running) watchRatio();
        };
        listen(query, 'change', changed, {once: true});
      };
      watchRatio();
    }

    // Pointers: a mouse's buttons are its own; a finger, or a pen's tip, is the button that the
    // page's touchButton says when it touches, and a finger moves the hand to where it touches
    // first, as it has no hover; a pen's barrel button is the right button. A press on the canvas
    // holds its buttons until they are released anywhere, and the moves of the pointer holding them
    // are the canvas's wherever they happen, as a window system grabs the pointer for the window
    // pressed in. Other fingers than the one holding the buttons are not followed.
    var buttonsOf = function(event) {
      var held = 0;
      if (event.buttons & 1) held |= 1 << (event.pointerType === 'mouse' ? 0 : webWindow.contactButton);
      if (event.buttons & 4) held |= 1 << 1;
      if (event.buttons & 2) held |= 1 << 2;
      return held;
    };
    // Hands the program the presses and releases that take the held buttons to those of to, at the
    // pointer's last place; with none held, no pointer holds them.
    var handOver = function(to) {
      for (var button = 0; button < 3; ++button) {
        var bit = 1 << button;
        if (!((webWindow.held ^ to) & bit)) continue;
        var down = to & bit ? 1 : 0;
        webWindow.held ^= bit;
        deliver(function() { _webMouse(button, down, webWindow.x, webWindow.y); });
      }
      if (!webWindow.held) webWindow.contact = null;
    };
    // The held buttons become those of event, where it happened.
    var update = function(event) {
      var to = buttonsOf(event);
      if (to !== webWindow.held) webWindow.place(event);
      handOver(to);
    };
    var releaseAll = function() { handOver(0); };
    // A move to another pixel than the last one handed over.
    var moveTo = function(event) {
      var x = webWindow.x, y = webWindow.y;
      webWindow.place(event);
      if (webWindow.x === x && webWindow.y === y) return;
      deliver(function() { _webMotion(webWindow.x, webWindow.y, webWindow.held ? 1 : 0); });
    };

    listen(canvas, 'pointerdown', function(event) {
      if (webWindow.contact !== null && event.pointerId !== webWindow.contact) return;
      event.preventDefault();  // no text selection, no scrolling with the middle button
      canvas.focus({preventScroll: true});
      webWindow.contact = event.pointerId;
      canvas.setPointerCapture(event.pointerId);
      if (event.pointerType !== 'mouse' && event.button === 0) {
        webWindow.contactButton = Module['touchButton'] || 0;
        if (event.pointerType === 'touch') moveTo(event);
      }
      update(event);
    });
    // The page's moves and releases, not only the canvas's: a browser may end the capture early
    // (Chromium does, at a right press, for its context menu).
    listen(window, 'pointermove', function(event) {
      if (webWindow.contact === null ? event.target !== canvas || event.pointerType === 'touch'
                                     : event.pointerId !== webWindow.contact) return;
      if (event.button !== -1) update(event);  // a button went down or up while another is held
      var moves = event.getCoalescedEvents ? event.getCoalescedEvents() : [];
      (moves.length ? moves : [event]).forEach(moveTo);
    });
    listen(window, 'pointerup', function(event) {
      if (event.pointerId === webWindow.contact) update(event);
    });
    // A touch that the browser takes for itself after all.
    listen(window, 'pointercancel', function(event) {
      if (event.pointerId === webWindow.contact) releaseAll();
    });
    // Buttons held when the page loses the focus would never see their release.
    listen(window, 'blur', releaseAll);
    listen(canvas, 'contextmenu', function(event) { event.preventDefault(); });
    // Each turn of the wheel is a press and a release of button 3 (up) or 4 (down), as GLUT gives
    // it; the page scrolls too.
    listen(canvas, 'wheel', function(event) {
      if (event.deltaY === 0) return;
      var button = event.deltaY < 0 ? 3 : 4;
      webWindow.place(event);
      deliver(function() {
        _webMouse(button, 1, webWindow.x, webWindow.y);
        _webMouse(button, 0, webWindow.x, webWindow.y);
      });
    }, {passive: true});
    // Keys as characters (Latin-1), with Escape, Return, Backspace, Tab and Delete as their codes;
    // keys with Ctrl, Alt or Meta stay the browser's, and so do the default actions of the keys
    // that the program does not use. A key held down acts once: its repeats are not handed over.
    var named = {'Escape': 27, 'Enter': 13, 'Backspace': 8, 'Tab': 9, 'Delete': 127};
    listen(window, 'keydown', function(event) {
      if (event.ctrlKey || event.altKey || event.metaKey) return;
      var key = event.key.length === 1 ? event.key.charCodeAt(0) : named[event.key];
      if (key === undefined || key > 255) return;
      var used = Module['usedKeys'];
      if (used === undefined || used.indexOf(String.fromCharCode(key)) >= 0) event.preventDefault();
      if (event.repeat) return;
      deliver(function() { _webKey(key, webWindow.x, webWindow.y); });
    });

    // A lost context is restored by the browser when it can (the listener's preventDefault asks
    // for that); then everything in it is made again and the picture drawn anew.
    listen(canvas, 'webglcontextlost', function(event) {
      event.preventDefault();
      webWindow.lost = true;
      if (Module['onContextLost']) Module['onContextLost']();
    });
    listen(canvas, 'webglcontextrestored', function() {
      webWindow.lost = false;
      webWindow.call(_webContextRestored);
      if (webWindow.running && Module['onContextRestored']) Module['onContextRestored']();
    });

    // The first display frame is drawn at once, not at the next one: the browser shows it there.
    frame();
  },

  webCloseWindow__deps: ['$webWindow', '$runtimeKeepalivePop'],
  webCloseWindow: function() {
    webWindow.stop();
    runtimeKeepalivePop();
    if (Module['onWindowClosed']) Module['onWindowClosed']();
  },

  // Offers size bytes at data as a download named name.
  webDownload: function(name, data, size) {
    var blob = new Blob([HEAPU8.slice(data, data + size)], {type: 'image/tiff'});
    var link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = UTF8ToString(name);
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function() { URL.revokeObjectURL(link.href); }, 60000);
  },
};

mergeInto(LibraryManager.library, LibraryPallwickWeb);
