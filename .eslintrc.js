// ESLint's configuration (Debian's eslint, 6.x): the JavaScript of the page
// and of its tests. ci/lint.sh runs it.
'use strict';

module.exports = {
  root: true,
  extends: 'eslint:recommended',
  parserOptions: {ecmaVersion: 2020},
  overrides: [
    {
      // Emscripten's JavaScript libraries (linked with --js-library). Each
      // is one object of functions that Emscripten copies into the page's
      // script, where these names are defined: its runtime's (the heap
      // views, the GL and GLUT libraries, Browser, the callbacks' helpers)
      // and the libraries' own, which refer to each other by name without
      // their $ (a library member $X is the page's X). Their {{{ }}} macros
      // are Emscripten's preprocessor's, not JavaScript: ci/lint.sh hands
      // the files to ESLint with each macro replaced by a placeholder value
      // (EMSCRIPTEN_MACRO), on the same line.
      files: ['web/*.js'],
      env: {browser: true, es6: true},
      parserOptions: {ecmaVersion: 2020, sourceType: 'script'},
      rules: {
        // A library function's parameters are those of its C declaration.
        'no-unused-vars': ['error', {args: 'none'}],
      },
      globals: {
        EMSCRIPTEN_MACRO: 'readonly',
        addToLibrary: 'readonly',
        mergeInto: 'readonly',
        LibraryManager: 'readonly',
        autoAddDeps: 'readonly',
        Module: 'readonly',
        Browser: 'readonly',
        GLUT: 'readonly',
        GLctx: 'readonly',
        callUserCallback: 'readonly',
        _glutPostRedisplay: 'readonly',
        // These libraries' own members ($WebWindow, $FixedFunction).
        WebWindow: 'readonly',
        FixedFunction: 'readonly',
      },
    },
    {
      // Evaluated in the page by the page's tests, before its own scripts.
      files: ['instruments/instrument.js'],
      env: {browser: true, es6: true},
      parserOptions: {ecmaVersion: 2020, sourceType: 'script'},
    },
    {
      files: ['.eslintrc.js'],
      env: {node: true},
    },
  ],
};
