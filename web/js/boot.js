// Runs last, once every screen of the page is defined.
boot();
