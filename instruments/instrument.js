// Evaluated in the page before any of its own scripts (the tests install it
// with Page.addScriptToEvaluateOnNewDocument). It watches the page from
// outside the program, through the browser's own objects:
// - frames: every frame starts with one clear() of the WebGL context, so
//   the clears count the frames drawn;
// - pictures: WebGL contexts keep their drawing buffer (the test alone asks
//   for it), so the finished frame N can be read just before frame N + 1
//   clears it;
// - display refreshes: all animation-frame callbacks of one refresh get
//   the same timestamp; each clear is put down to the refresh it ran in,
//   or to none when it ran outside any animation-frame callback, and the
//   time spent in the callbacks that drew is summed (for the benchmark),
//   as is the time from the navigation's start to the first clear;
// - visibility changes, with the frame count at each.
(function () {
  'use strict';
  const state = {
    clears: 0,
    wanted: new Set(),
    pictures: {},
    refreshes: [],          // our own chain: the timestamp of every refresh
    clearsByRefresh: new Map(),
    clearsOutsideRefresh: 0,
    currentRefresh: null,
    visibility: [],
    fullScreenChanges: 0,
    frameMilliseconds: 0,   // time spent in the callbacks that drew frames
    firstFrameAt: null,     // ms from the navigation's start to the first clear
  };
  window.__zerthavelTest = state;

  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, attributes) {
    if (type === 'webgl' || type === 'experimental-webgl' || type === 'webgl2') {
      attributes = Object.assign({}, attributes, {preserveDrawingBuffer: true});
    }
    return getContext.call(this, type, attributes);
  };

  function readPicture(gl) {
    const width = gl.drawingBufferWidth, height = gl.drawingBufferHeight;
    const pixels = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    let text = '';
    for (let i = 0; i < pixels.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    }
    return {width: width, height: height, rgba: btoa(text)};
  }

  const clear = WebGLRenderingContext.prototype.clear;
  WebGLRenderingContext.prototype.clear = function (mask) {
    if (state.wanted.has(state.clears)) {
      state.pictures[state.clears] = readPicture(this);
    }
    state.clears += 1;
    if (state.firstFrameAt === null) state.firstFrameAt = performance.now();
    if (state.currentRefresh === null) {
      state.clearsOutsideRefresh += 1;
    } else {
      const t = state.currentRefresh;
      state.clearsByRefresh.set(t, (state.clearsByRefresh.get(t) || 0) + 1);
    }
    return clear.call(this, mask);
  };

  const requestAnimationFrame = window.requestAnimationFrame;
  window.requestAnimationFrame = function (callback) {
    return requestAnimationFrame.call(window, function (timestamp) {
      const outer = state.currentRefresh;
      state.currentRefresh = timestamp;
      const clearsBefore = state.clears;
      const started = performance.now();
      try {
        callback(timestamp);
      } finally {
        state.currentRefresh = outer;
        if (state.clears > clearsBefore) {
          state.frameMilliseconds += performance.now() - started;
        }
      }
    });
  };
  function countRefresh(timestamp) {
    state.refreshes.push(timestamp);
    requestAnimationFrame.call(window, countRefresh);
  }
  requestAnimationFrame.call(window, countRefresh);

  document.addEventListener('visibilitychange', function () {
    state.visibility.push({state: document.visibilityState, clears: state.clears});
  });
  document.addEventListener('fullscreenchange', function () {
    state.fullScreenChanges += 1;
  });

  // Clears per refresh, for the refreshes since the index-th of our chain.
  state.framesPerRefresh = function (since) {
    return state.refreshes.slice(since).map(function (t) {
      return state.clearsByRefresh.get(t) || 0;
    });
  };
})();
