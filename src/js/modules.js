// uses: no other page object
// Registry of page modules (id -> module object). Module scripts also create it if they
// happen to load first; this script only makes sure it exists before them.
window.KS_MODULES = window.KS_MODULES || {};
