// The page side of the browser's GLUT (Glut.cpp) and of the snapshot download (SnapshotFile.cpp):
// the canvas's size, its mouse, wheel and keyboard events, the display frames, and downloads.
// Module.canvas is the canvas; the page may set Module.onNoWebGL and Module.onWindowClosed.
// For tests and measurements the page's Module counts the input events handed to the program
// (inputEvents) and the frames shown (framesShown, of which waitingFramesShown had waited since a
// swap in an input callback), and holds when the first was shown (firstFrameTime, in ms since the
// page's navigation started).

var LibraryPallwickWeb = {
  // The window's page state: the listeners to take off at the end, the buttons held since a press
  // on the canvas, the pointer's last place on it.
  $webWindow: {
    listeners: [],
    observer: null,
    running: false,
    held: 0,
    x: 0,
    y: 0,

    listen: function(target, type, handler, options) {
      target.addEventListener(type, handler, options);
      webWindow.listeners.push([target, type, handler, options]);
    },

    // The pointer's place on the canvas in pixels, which are the canvas's CSS pixels.
    place: function(event) {
      var box = Module['canvas'].getBoundingClientRect();
      webWindow.x = Math.floor(event.clientX - box.left);
      webWindow.y = Math.floor(event.clientY - box.top);
    },
  },

  webOpenWindow__deps: ['$webWindow'],
  webOpenWindow: function(width, height, title) {
    var canvas = Module['canvas'];
    if (!canvas) return 0;
    document.title = UTF8ToString(title);
    canvas.width = width;
    canvas.height = height;
    // The canvas fills the element that holds it, which the page may let the user resize.
    canvas.parentElement.style.width = width + 'px';
    canvas.parentElement.style.height = height + 'px';
    return 1;
  },

  webNoWebGL: function() {
    if (Module['onNoWebGL']) Module['onNoWebGL']();
  },

  webFrameShown: function(waited) {
    Module['framesShown'] = (Module['framesShown'] || 0) + 1;
    if (waited) Module['waitingFramesShown'] = (Module['waitingFramesShown'] || 0) + 1;
    if (Module['firstFrameTime'] === undefined) Module['firstFrameTime'] = performance.now();
  },

  webSetCursor: function(hidden) {
    Module['canvas'].style.cursor = hidden ? 'none' : '';
  },

  webStartLoop__deps: ['$webWindow', '$runtimeKeepalivePush', '$callUserCallback'],
  webStartLoop: function() {
    var canvas = Module['canvas'];
    var listen = webWindow.listen;
    var deliver = function(f) {
      Module['inputEvents'] = (Module['inputEvents'] || 0) + 1;
      callUserCallback(f);
    };
    runtimeKeepalivePush();
    webWindow.running = true;
    var frame = function() {
      if (!webWindow.running) return;
      callUserCallback(_webDisplayFrame);
      if (webWindow.running) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);

    // The canvas's drawing buffer follows its size on the page.
    webWindow.observer = new ResizeObserver(function() {
      var width = Math.max(1, Math.round(canvas.clientWidth));
      var height = Math.max(1, Math.round(canvas.clientHeight));
      if (width === canvas.width && height === canvas.height) return;
      canvas.width = width;
      canvas.height = height;
      callUserCallback(function() { _webReshape(width, height); });
    });
    webWindow.observer.observe(canvas);

    // A press on the canvas holds its button until it is released anywhere, and the pointer's
    // moves while any is held are the canvas's wherever they happen, as a window system grabs the
    // pointer for the window pressed in.
    listen(canvas, 'mousedown', function(event) {
      event.preventDefault();  // no text selection, no scrolling with the middle button
      if (event.button > 2) return;
      canvas.focus({preventScroll: true});
      webWindow.place(event);
      webWindow.held |= 1 << event.button;
      deliver(function() { _webMouse(event.button, 1, webWindow.x, webWindow.y); });
    });
    listen(window, 'mouseup', function(event) {
      var bit = 1 << event.button;
      if (!(webWindow.held & bit)) return;
      webWindow.place(event);
      webWindow.held &= ~bit;
      deliver(function() { _webMouse(event.button, 0, webWindow.x, webWindow.y); });
    });
    listen(window, 'mousemove', function(event) {
      if (!webWindow.held && event.target !== canvas) return;
      webWindow.place(event);
      deliver(function() { _webMotion(webWindow.x, webWindow.y, webWindow.held ? 1 : 0); });
    });
    listen(canvas, 'contextmenu', function(event) { event.preventDefault(); });
    // Each turn of the wheel is a press and a release of button 3 (up) or 4 (down).
    listen(canvas, 'wheel', function(event) {
      event.preventDefault();
      if (event.deltaY === 0) return;
      var button = event.deltaY < 0 ? 3 : 4;
      webWindow.place(event);
      deliver(function() {
        _webMouse(button, 1, webWindow.x, webWindow.y);
        _webMouse(button, 0, webWindow.x, webWindow.y);
      });
    }, {passive: false});
    // Keys as characters (Latin-1), with Escape, Return, Backspace, Tab and Delete as their codes;
    // keys with Ctrl, Alt or Meta stay the browser's.
    var named = {'Escape': 27, 'Enter': 13, 'Backspace': 8, 'Tab': 9, 'Delete': 127};
    listen(window, 'keydown', function(event) {
      if (event.ctrlKey || event.altKey || event.metaKey) return;
      var key = event.key.length === 1 ? event.key.charCodeAt(0) : named[event.key];
      if (key === undefined || key > 255) return;
      event.preventDefault();
      deliver(function() { _webKey(key, webWindow.x, webWindow.y); });
    });
  },

  webCloseWindow__deps: ['$webWindow', '$runtimeKeepalivePop'],
  webCloseWindow: function() {
    webWindow.running = false;
    webWindow.listeners.forEach(function(l) { l[0].removeEventListener(l[1], l[2], l[3]); });
    webWindow.listeners = [];
    if (webWindow.observer) webWindow.observer.disconnect();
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
