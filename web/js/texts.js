// The page's texts, German and English. L(key, args…) picks the current language,
// falls back to English and fills the one-digit placeholders {0}…{3}. Values are
// markup: arguments from outside are escaped by the caller, the texts themselves
// may carry <b>, <i> and <br>.
const T = {
  de: {
    // Sign-in screen
    tag: "Alle GLIMMERHOLM-Server.<br>Ein Klick zum Spielen.",
    tag_t: "Updates und Beitreten erledigt der Launcher für dich – du musst nie wieder etwas von Hand suchen.",
    f1: "Alle Server",
    f1t: "Status und Spieler auf einen Blick",
    f2: "Ein Klick",
    f2t: "Direkt über Steam beitreten",
    f3: "Neuigkeiten",
    f3t: "Wartung, Updates, Community",
    welcome: "Willkommen!",
    welcome_t: "Melde dich mit deinem Discord-Konto an. Es ist dasselbe Konto wie auf der GLIMMERHOLM-Webseite.",
    login: "Mit Discord anmelden",
    login_wait: "Bitte im Browser bestätigen …",
    abort: "Abbrechen",
    login_note: "Der Browser öffnet sich kurz. Tidewick bekommt nur deinen Namen – nie dein Passwort.",
    discord_join: "Noch nicht auf dem Discord?",

    // Server address screen
    server_t: "Mit welchem GLIMMERHOLM verbinden?",
    server_tt: "Normalerweise trägt sich das selbst ein. Gib die Adresse ein, die du vom Team bekommen hast.",
    server_ph: "https://…",
    save: "Speichern",
    change_server: "Server ändern",

    // Game page tabs
    g_info: "Übersicht",
    g_map: "Karte",

    // Foreign mods in the 7 Days to Die folder
    fm_t: "Mods im Spielordner",
    fm_x: "Im Ordner <i>7 Days To Die\\Mods</i> liegen Mods, die nicht vom Server kommen: {0}. Damit du sauber mit den Mods dieses Servers spielst, räumt Tidewick sie weg – nach <i>Mods (von Tidewick weggeräumt)</i> im Spielordner. Gelöscht wird nichts.",
    fm_ok: "Wegräumen und spielen",

    // Game page tabs
    g_bases: "Meine Basen",

    // In-game name and its proof by code
    s_ingame_v: "So heißt deine Figur auf diesem Server. Du musst dafür gerade auf dem Server sein: Du bekommst im Spiel eine private Nachricht mit einem Code, den gibst du hier ein. So weiß Wickling sicher, dass du das bist.",
    s_code_send: "Code ins Spiel schicken",
    s_code_sent: "Code an <b>{0}</b> im Spiel geschickt – schau in den Chat (10 Minuten gültig).",
    s_code_ok: "Bestätigen",
    s_code_again: "Anderen Namen / neuer Code",
    s_linked: "Bestätigt – du bist mit deinem Spieler verknüpft.",
    s_once: "Geht pro Server nur einmal – ändern kann ihn danach nur das Team.",
    s_once_v: "Geht pro Server nur einmal – ändern kann ihn danach nur das Team.",
    s_once_q: "Dein Name im Spiel ist <b>{0}</b>? Ändern kann ihn danach nur das Team.",
    s_name_fixed: "Fest für diesen Server – bei einem Fehler hilft das Team.",

    // My bases
    b_link_t: "Hier verwaltest du, wer in deine Basen darf. Dafür verknüpfst du dich einmal mit deinem Spieler: Namen eingeben, dann kommt ein Code im Spiel.",
    b_intro: "Deine Gebietsschutzblöcke als <b>{0}</b> – und wer rein darf. Wer keinen Zugriff hat, kann in deinem Gebiet nichts zerstören, mitnehmen oder öffnen – auch wenn du offline bist.",
    b_noclaim: "Stakewell läuft auf dem Server nicht – Freigaben gehen gerade nicht.",
    b_none: "Du hast auf diesem Server noch keinen Gebietsschutzblock gesetzt (oder der Server hat ihn noch nicht gespeichert – das dauert bis zu einigen Minuten).",
    b_base: "Basis {0}",
    b_block: "📍 X {0} · Z {1} · {2}×{2} Blöcke",
    b_prot_on: "🧟 Zombies werden entfernt (alle offline)",
    b_prot_wait: "🧟 Zombie-Schutz bereit",
    b_shares: "Darf rein",
    b_shares_t: "(Türen, Kisten, Bauen, Abbauen – wie Verbündete, aber nur für deine Basen)",
    b_noone: "Noch niemand.",
    b_add_ph: "Spielername …",
    b_add: "Freigeben",
    b_take: "Freigabe entziehen",
    b_take_q: "Freigabe wirklich entziehen?",
    b_given: "Freigegeben – gilt sofort im Spiel.",
    b_taken: "Freigabe entzogen.",
    b_twice: "Diesen Namen gibt es mehrfach – bitte im Spiel freigeben (anschauen, E halten).",
    b_unknown: "Diesen Spieler kennt der Server noch nicht – er muss einmal auf dem Server gewesen sein.",
    b_allies: "Verbündete im Spiel (dürfen auch rein): {0}",
    b_stand: "Stand: {0}",

    // Shop: in-game name, offers, orders and bookings
    s_ingame: "Dein Name im Spiel",
    s_ingame_t: "So heißt deine Figur auf diesem Server – damit das Team dich findet und dir deine Bestellung geben kann. Dein Discord-Name ist schon bekannt.",
    s_ingame_ph: "Name im Spiel",
    s_need_name: "Ohne Namen im Spiel kannst du hier nichts kaufen.",
    s_need_name_s: "Erst Namen angeben",
    s_name_ok: "Name gespeichert",
    s_balance: "Deine Quidlets",
    s_earn: "Quidlets gibt es für Aktivität und bei Wettbewerben – nie gegen Geld.",
    s_items: "Angebot",
    s_none: "Dieser Server hat noch nichts im Shop.",
    s_soldout: "Ausverkauft",
    s_wait: "Wieder in {0}",
    s_poor: "Zu wenig Coins",
    s_buy: "Kaufen",
    s_left: "noch {0} Stück",
    s_cool: "einmal alle {0} Std.",
    s_buy_q: "Für {0} kaufen? Geliefert wird an <b>{1}</b> auf <b>{2}</b>. Die Coins werden sofort abgebucht; das Team des Servers kümmert sich um die Bestellung.",
    s_bought: "Bestellt! Den Stand siehst du unter „Meine Bestellungen“.",
    s_mine: "Meine Bestellungen",
    s_as: "für {0}",
    s_servers: "Shops der Server",
    s_no_orders: "Noch keine Bestellungen.",
    s_log: "Buchungen",
    s_no_log: "Noch keine Buchungen.",

    // Waiting times
    w_days: "{0} Tagen",
    w_hours: "{0} Std.",
    w_min: "{0} Min.",

    // Order states
    o_open: "Offen",
    o_done: "Erledigt",
    o_notfound: "Nicht gefunden",
    o_refunded: "Erstattet",

    // Administration tabs
    at_news: "Neuigkeiten",
    at_review: "Shop-Freigaben",
    at_coins: "Coins",
    at_team: "Team-Rechte",

    // Shop review
    rv_t: "Shop-Artikel zur Freigabe",
    rv_tt: "Neue und geänderte Artikel aus Quaymind. Bitte prüfen, dass nichts Unpassendes drinsteht und Preis und Beschreibung stimmen.",
    rv_change: "Änderung",
    rv_new: "neu",
    rv_by: "von {0} · {1}",
    rv_was: "Bisher im Shop: {0}",
    rv_old_desc: "Bisherige Beschreibung",
    rv_price: "Preis",
    rv_cool: "Wartezeit (Std.)",
    rv_stock: "Stückzahl (-1 = unbegrenzt)",
    rv_reject: "Ablehnen",
    rv_ok: "Freigeben",
    rv_none: "Nichts wartet auf Freigabe.",
    rv_done: "Freigegeben – jetzt im Shop",
    rv_reason: "Begründung (sieht der Verwalter in Quaymind)",
    rv_reason_need: "Bitte eine Begründung angeben.",

    // Coin booking
    cn_t: "Quidlets buchen",
    cn_tt: "Solange es den neuen Discord-Bot noch nicht gibt, bucht das Team die Coins hier – mit Grund, jede Buchung sieht der Spieler.",
    cn_search: "Suchen …",
    cn_locked: "gesperrt",
    cn_book: "Buchen",
    cn_amount: "Betrag",
    cn_reason: "Grund",
    cn_reason_ph: "z. B. Gewinn Bild-Wettbewerb",
    cn_done: "Gebucht",

    // Team rights
    tm_t: "Rechte im Team",
    tm_tt: "Wer welche Bereiche von „Verwaltung“ sieht. Inhaber und Vertreter haben immer alles.",
    tm_saved: "Gespeichert",
    a_norights: "Dir sind noch keine Bereiche freigeschaltet.",

    // Rights, by their name with the first dot as underscore
    lp_news_write: "Neuigkeiten schreiben",
    lp_shop_review: "Shop freigeben",
    lp_coins_book: "Coins buchen",

    // Navigation
    library: "Bibliothek",
    news: "Neuigkeiten",
    shop: "Shop",
    contests: "Wettbewerbe",
    settings: "Einstellungen",
    admin: "Verwaltung",
    team_only: "NUR FÜR DAS TEAM",
    soon: "bald",

    // Library
    search: "Spiel suchen …",
    all: "Alle",
    running: "Läuft gerade",
    players: "Spieler",
    none_games: "Noch keine Spielserver.",
    none_hit: "Kein Spiel gefunden.",

    // Server states
    st_running: "Läuft",
    st_starting: "Startet",
    st_stopped: "Aus",
    st_failed: "Gestört",
    "st_vm-off": "Maschine aus",
    st_unknown: "Unbekannt",
    st_crashing: "Gestört",

    // Action buttons
    play: "Spielen",
    copy_addr: "Adresse kopieren",
    copied: "Kopiert: {0}",
    soon_ready: "Gleich bereit …",
    is_off: "Server ist aus",

    // Game page header and hints
    back: "Bibliothek",
    address: "Adresse",
    via_steam: "Startet das Spiel über Steam und tritt direkt bei",
    no_steam: "Im Spiel unter „Server beitreten“ die Adresse eingeben",

    // Game page overview and change log
    about: "Über diesen Server",
    changelog: "Changelog",
    ch_add: "Neu:",
    ch_update: "Aktualisiert:",
    ch_remove: "Entfernt:",

    // Mod sides
    side_server: "Server",
    side_client: "Client",
    side_both: "Beides",

    // Download sizes and progress rows
    m_size: "Download: {0}",
    p_total: "Insgesamt {0} zu laden",
    p_wait: "wartet",
    p_have: "schon da",
    p_unpacking: "installiert …",
    p_ok: "fertig",

    // Install and play outcomes
    install: "Installieren",
    i_t: "Mods werden installiert …",
    i_done: "Mods installiert – bereit zum Spielen.",
    via_install: "Lädt die Mods des Servers auf deinen PC – danach steht hier „Spielen“",
    via_connect: "Bringt die Mods in Ordnung, startet das Spiel und verbindet direkt mit dem Server",
    p_connect: "Das Spiel startet mit den Mods und verbindet direkt mit dem Server.",
    via_modded: "Bringt die Mods in Ordnung und startet das Spiel – beitreten dann im Spiel",
    p_modded: "Das Spiel startet mit den Mods – im Spiel dem Server beitreten.",
    p_noeac2: "Steam fragt gleich, wie 7 Days to Die starten soll: bitte <b>„ohne EAC“</b> wählen (der Server hat EasyAntiCheat aus). Dann im Spiel dem Server beitreten.",
    via_noeac: "Bringt die Mods in Ordnung und startet das Spiel ohne EasyAntiCheat – beitreten dann im Spiel",
    via_mods: "Bringt die Mods in Ordnung, startet das Spiel über Steam und tritt direkt bei",
    m_srvonly: "Du musst nichts installieren – diese Mods laufen nur auf dem Server.",

    // Config dialogs
    close: "Schließen",
    c_btn: "Mod-Einstellungen ({0})",
    c_synced: "vom Server bestimmt",
    c_locked: "{0} Configs legt der Server fest",
    c_t: "Mod-Einstellungen",
    c_tt: "Diese Configs hat das Team für dich freigegeben – deine Änderungen gelten nur bei dir und bleiben auch bei Updates erhalten.",
    c_search: "Suchen …",
    c_search_key: "Einstellung suchen …",
    c_missing: "noch nicht installiert",
    c_changed: "von dir geändert",
    c_server: "wie auf dem Server",
    c_on: "An",
    c_off: "Aus",
    c_multi: "Mehrere möglich, mit Komma getrennt: {0}",
    c_range: "Erlaubt: {0} bis {1}",
    c_default: "Standard: {0}",
    c_is_changed: "Du hast diese Config geändert – Updates vom Server ändern sie nicht mehr.",
    c_is_server: "So wie auf dem Server. Sobald du etwas änderst, bleibt deine Fassung.",
    c_reset: "Auf Server-Stand zurücksetzen",
    c_reset_done: "Zurückgesetzt",
    c_saved: "Gespeichert – gilt beim nächsten Start von Valheim",

    // Mod pack box and game folder
    p_cfgs: "Configs werden abgeglichen …",
    m_profile: "Eigenes Profil für diesen Server – im Valheim-Ordner liegt nur der kleine BepInEx-Starter (aus, solange du Valheim normal startest).",
    m_none: "Dieser Server braucht keine Mods.",
    m_ready: "✔ Alle {0} Mods sind installiert und aktuell.",
    m_load: "Beim Spielen werden {0} Mods geladen ({1}).",
    m_remove: "Mods eines anderen Servers werden dabei entfernt.",
    m_change: "{0} Mods werden dabei entfernt oder ersetzt.",
    m_nogame: "Das Spiel wurde auf diesem PC nicht gefunden.",
    m_dir: "Spielordner angeben",
    m_dir_t: "Wo ist das Spiel installiert?",
    m_dir_tt: "Den Ordner, in dem das Spiel liegt (z. B. C:\\SteamLibrary\\steamapps\\common\\7 Days To Die). Im Explorer: Ordner öffnen, oben in die Adresszeile klicken, kopieren und hier einfügen.",
    m_noeac: "Startet ohne EasyAntiCheat (so hat es der Server eingestellt).",
    m_where: "Spielordner: {0}",

    // Progress dialog
    p_t: "Gleich geht's los …",
    p_check: "Prüfe Mods …",
    p_remove: "Entferne {0} …",
    p_load: "Lade {0} ({1}/{2}) – {3} %",
    p_unpack: "Installiere {0} ({1}/{2}) …",
    p_start: "Spiel startet …",
    p_noeac: "7 Days to Die startet ohne EasyAntiCheat (der Server hat es aus). Im Spiel „Spiel beitreten“ → „Mit IP verbinden“ – die Adresse {0} ist schon kopiert (Strg+V).",

    // Game page cards
    modpack: "Modpack",
    addons: "Addons",
    addons_soon: "Zusätzliche Funktionen für dich kommen in einer späteren Version.",
    game_news: "Neuigkeiten zu diesem Spiel",
    no_news: "Noch keine Neuigkeiten.",

    // News kinds and what is new
    n_launcher: "Launcher",
    new_t: "Neu in Tidewick {0}",
    upd_new: "Das ist neu:",
    ok: "Alles klar",
    n_all: "Alle",
    n_game: "Spiele",
    n_maintenance: "Wartung und Updates",
    n_community: "Community",
    n_contest: "Wettbewerbe",

    // Coming soon
    contests_t: "Bild-Wettbewerbe und Abstimmungen zieht hier bald ein: einreichen, abstimmen, gewinnen.",
    soon_big: "Kommt bald",

    // Settings
    s_read: "Gut lesbar und bedienbar",
    s_font: "Schriftgröße",
    s_font_t: "Alles im Launcher wird größer oder kleiner",
    s_contrast: "Hoher Kontrast",
    s_motion: "Weniger Bewegung und Animation",
    s_big: "Große Knöpfe",
    s_lang: "Sprache",
    s_launcher: "Launcher",
    s_auto: "Mit Windows starten",
    s_server: "Verbunden mit",
    s_account: "Konto",
    s_role: "Rolle",
    logout: "Abmelden",

    // Roles
    r_owner: "Inhaber",
    r_deputy: "Vertreter",
    r_moderator: "Moderator",
    r_player: "Spieler",

    // About and updates
    s_about: "Über Tidewick",
    s_ver: "Version {0}",
    s_upd_ok: "aktuell",
    s_upd_t: "Updates kommen automatisch von GLIMMERHOLM – ein roter Knopf oben links zeigt sie an.",
    help: "Hilfe auf dem Discord",

    // Launcher update
    upd_btn: "⬆ Update {0}",
    upd_title: "Tidewick aktualisieren",
    upd_q: "Version {1} ist da, du hast {0}. Tidewick lädt sie, prüft sie und startet neu – deine Anmeldung und Einstellungen bleiben.",
    upd_go: "Jetzt aktualisieren",
    upd_load: "Lädt … {0} %",
    upd_restart: "Startet neu …",

    // News administration
    a_news: "Neuigkeiten",
    a_new: "Neuigkeit schreiben",
    a_edit: "Bearbeiten",
    a_del: "Löschen",
    a_del_q: "„{0}“ wirklich löschen?",
    a_title: "Titel",
    a_text: "Text",
    a_kind: "Art",
    a_game: "Spiel",
    a_game_ph: "z. B. Valheim",

    // Offline screen
    off_t: "Gerade keine Verbindung",
    off_tt: "Du bleibst angemeldet. Der Launcher versucht es alle 15 Sekunden von selbst wieder.",

    // Shared
    cancel: "Abbrechen",
    yes_del: "Löschen",
    signed_out: "Du wurdest abgemeldet – bitte neu anmelden.",
    retry: "Erneut versuchen",
    loading: "Lädt …"
  },
  en: {
    // Sign-in screen
    tag: "All GLIMMERHOLM servers.<br>One click to play.",
    tag_t: "Updates and joining are done by the launcher – no more searching by hand.",
    f1: "All servers",
    f1t: "Status and players at a glance",
    f2: "One click",
    f2t: "Join straight through Steam",
    f3: "News",
    f3t: "Maintenance, updates, community",
    welcome: "Welcome!",
    welcome_t: "Sign in with your Discord account. It is the same account as on the GLIMMERHOLM web page.",
    login: "Sign in with Discord",
    login_wait: "Please confirm in the browser …",
    abort: "Cancel",
    login_note: "The browser opens briefly. Tidewick only gets your name – never your password.",
    discord_join: "Not on the Discord yet?",

    // Server address screen
    server_t: "Which GLIMMERHOLM to connect to?",
    server_tt: "Normally this fills itself in. Enter the address the team gave you.",
    server_ph: "https://…",
    save: "Save",
    change_server: "Change server",

    // Game page tabs
    g_info: "Overview",
    g_map: "Map",

    // Foreign mods in the 7 Days to Die folder
    fm_t: "Mods in the game folder",
    fm_x: "The folder <i>7 Days To Die\\Mods</i> holds mods that don't come from the server: {0}. So you play cleanly with this server's mods, Tidewick puts them aside – into <i>Mods (von Tidewick weggeräumt)</i> in the game folder. Nothing is deleted.",
    fm_ok: "Put aside and play",

    // Game page tabs
    g_bases: "My bases",

    // In-game name and its proof by code
    s_ingame_v: "What your character is called on this server. You have to be on the server right now: you get a private message with a code in the game – type it in here. That way Wickling knows for sure it is you.",
    s_code_send: "Send code into the game",
    s_code_sent: "Code sent to <b>{0}</b> in the game – look at the chat (valid for 10 minutes).",
    s_code_ok: "Confirm",
    s_code_again: "Other name / new code",
    s_linked: "Confirmed – you are linked with your player.",
    s_once: "Only once per server – after that only the team can change it.",
    s_once_v: "Only once per server – after that only the team can change it.",
    s_once_q: "Your name in the game is <b>{0}</b>? After that only the team can change it.",
    s_name_fixed: "Fixed for this server – if it is wrong, the team helps.",

    // My bases
    b_link_t: "Here you manage who may enter your bases. For that you link yourself once with your player: enter your name, then a code comes in the game.",
    b_intro: "Your land claim blocks as <b>{0}</b> – and who may enter. Without access nobody can destroy, take or open anything in your area – even while you are offline.",
    b_noclaim: "Stakewell isn't running on the server – shares don't work right now.",
    b_none: "You haven't placed a land claim block on this server yet (or the server hasn't saved it yet – that can take a few minutes).",
    b_base: "Base {0}",
    b_block: "📍 X {0} · Z {1} · {2}×{2} blocks",
    b_prot_on: "🧟 zombies are removed (everyone offline)",
    b_prot_wait: "🧟 zombie protection ready",
    b_shares: "May enter",
    b_shares_t: "(doors, chests, building, dismantling – like allies, but only for your bases)",
    b_noone: "Nobody yet.",
    b_add_ph: "Player name …",
    b_add: "Share",
    b_take: "Take the share away",
    b_take_q: "Really take the share away?",
    b_given: "Shared – applies in the game right away.",
    b_taken: "Share taken away.",
    b_twice: "This name exists more than once – please share in the game (look at them, hold E).",
    b_unknown: "The server doesn't know this player yet – they must have been on the server once.",
    b_allies: "Allies in the game (may enter too): {0}",
    b_stand: "As of: {0}",

    // Shop: in-game name, offers, orders and bookings
    s_ingame: "Your name in the game",
    s_ingame_t: "What your character is called on this server – so the team finds you and can give you your order. Your Discord name is known already.",
    s_ingame_ph: "Name in the game",
    s_need_name: "Without a name in the game you cannot buy anything here.",
    s_need_name_s: "Give your name first",
    s_name_ok: "Name saved",
    s_balance: "Your Quidlets",
    s_earn: "Quidlets come from activity and contests – never for money.",
    s_items: "Offers",
    s_none: "This server has nothing in the shop yet.",
    s_soldout: "Sold out",
    s_wait: "Again in {0}",
    s_poor: "Not enough coins",
    s_buy: "Buy",
    s_left: "{0} left",
    s_cool: "once every {0} h",
    s_buy_q: "Buy for {0}? Delivered to <b>{1}</b> on <b>{2}</b>. The coins are taken at once; the server's team takes care of the order.",
    s_bought: "Ordered! The state is under “My orders”.",
    s_mine: "My orders",
    s_as: "for {0}",
    s_servers: "The servers' shops",
    s_no_orders: "No orders yet.",
    s_log: "Bookings",
    s_no_log: "No bookings yet.",

    // Waiting times
    w_days: "{0} days",
    w_hours: "{0} h",
    w_min: "{0} min",

    // Order states
    o_open: "Open",
    o_done: "Done",
    o_notfound: "Not found",
    o_refunded: "Refunded",

    // Administration tabs
    at_news: "News",
    at_review: "Shop releases",
    at_coins: "Coins",
    at_team: "Team rights",

    // Shop review
    rv_t: "Shop items to release",
    rv_tt: "New and changed items from Quaymind. Please check that nothing unfitting is in there and that price and description are right.",
    rv_change: "change",
    rv_new: "new",
    rv_by: "by {0} · {1}",
    rv_was: "In the shop so far: {0}",
    rv_old_desc: "Description so far",
    rv_price: "Price",
    rv_cool: "Waiting time (h)",
    rv_stock: "Pieces (-1 = unlimited)",
    rv_reject: "Refuse",
    rv_ok: "Release",
    rv_none: "Nothing waits for a release.",
    rv_done: "Released – in the shop now",
    rv_reason: "Reason (the manager sees it in Quaymind)",
    rv_reason_need: "Please give a reason.",

    // Coin booking
    cn_t: "Book Quidlets",
    cn_tt: "As long as the new Discord bot does not exist, the team books coins here – with a reason, the player sees every booking.",
    cn_search: "Search …",
    cn_locked: "locked",
    cn_book: "Book",
    cn_amount: "Amount",
    cn_reason: "Reason",
    cn_reason_ph: "e.g. won the picture contest",
    cn_done: "Booked",

    // Team rights
    tm_t: "Rights in the team",
    tm_tt: "Who sees which parts of “Administration”. Owner and deputies always have everything.",
    tm_saved: "Saved",
    a_norights: "No areas are released for you yet.",

    // Rights, by their name with the first dot as underscore
    lp_news_write: "Write news",
    lp_shop_review: "Release shop items",
    lp_coins_book: "Book coins",

    // Navigation
    library: "Library",
    news: "News",
    shop: "Shop",
    contests: "Contests",
    settings: "Settings",
    admin: "Administration",
    team_only: "TEAM ONLY",
    soon: "soon",

    // Library
    search: "Search game …",
    all: "All",
    running: "Running now",
    players: "players",
    none_games: "No game servers yet.",
    none_hit: "No game found.",

    // Server states
    st_running: "Running",
    st_starting: "Starting",
    st_stopped: "Off",
    st_failed: "Faulty",
    "st_vm-off": "Machine off",
    st_unknown: "Unknown",
    st_crashing: "Faulty",

    // Action buttons
    play: "Play",
    copy_addr: "Copy address",
    copied: "Copied: {0}",
    soon_ready: "Ready soon …",
    is_off: "Server is off",

    // Game page header and hints
    back: "Library",
    address: "Address",
    via_steam: "Starts the game through Steam and joins directly",
    no_steam: "In the game use “join server” and enter the address",

    // Game page overview and change log
    about: "About this server",
    changelog: "Changelog",
    ch_add: "New:",
    ch_update: "Updated:",
    ch_remove: "Removed:",

    // Mod sides
    side_server: "Server",
    side_client: "Client",
    side_both: "Both",

    // Download sizes and progress rows
    m_size: "Download: {0}",
    p_total: "{0} to load in total",
    p_wait: "waiting",
    p_have: "already there",
    p_unpacking: "installing …",
    p_ok: "done",

    // Install and play outcomes
    install: "Install",
    i_t: "Installing mods …",
    i_done: "Mods installed – ready to play.",
    via_install: "Loads the server's mods onto your PC – then this button says “Play”",
    via_connect: "Sets the mods right, starts the game and connects straight to the server",
    p_connect: "The game starts with the mods and connects straight to the server.",
    via_modded: "Sets the mods right and starts the game – then join in the game",
    p_modded: "The game starts with the mods – join the server in the game.",
    p_noeac2: "Steam asks in a moment how 7 Days to Die should start: please choose <b>“without EAC”</b> (the server has EasyAntiCheat off). Then join the server in the game.",
    via_noeac: "Sets the mods right and starts the game without EasyAntiCheat – then join in the game",
    via_mods: "Sets the mods right, starts the game through Steam and joins directly",
    m_srvonly: "Nothing to install for you – these mods run on the server only.",

    // Config dialogs
    close: "Close",
    c_btn: "Mod settings ({0})",
    c_synced: "set by the server",
    c_locked: "{0} configs are set by the server",
    c_t: "Mod settings",
    c_tt: "The team released these configs for you – your changes only apply to you and stay through updates.",
    c_search: "Search …",
    c_search_key: "Search setting …",
    c_missing: "not installed yet",
    c_changed: "changed by you",
    c_server: "as on the server",
    c_on: "On",
    c_off: "Off",
    c_multi: "Several possible, separated by commas: {0}",
    c_range: "Allowed: {0} to {1}",
    c_default: "Default: {0}",
    c_is_changed: "You changed this config – updates from the server no longer change it.",
    c_is_server: "As on the server. Once you change something, your version stays.",
    c_reset: "Reset to the server's version",
    c_reset_done: "Reset",
    c_saved: "Saved – applies at the next start of Valheim",

    // Mod pack box and game folder
    p_cfgs: "Matching the configs …",
    m_profile: "Own profile for this server – the Valheim folder only gets the small BepInEx starter (off while you start Valheim normally).",
    m_none: "This server needs no mods.",
    m_ready: "✔ All {0} mods are installed and up to date.",
    m_load: "{0} mods are loaded when you play ({1}).",
    m_remove: "Mods of another server are removed then.",
    m_change: "{0} mods are removed or replaced then.",
    m_nogame: "The game was not found on this PC.",
    m_dir: "Set game folder",
    m_dir_t: "Where is the game installed?",
    m_dir_tt: "The folder the game is in (e.g. C:\\SteamLibrary\\steamapps\\common\\7 Days To Die). In Explorer: open the folder, click into the address bar, copy and paste it here.",
    m_noeac: "Starts without EasyAntiCheat (that is how the server is set).",
    m_where: "Game folder: {0}",

    // Progress dialog
    p_t: "Almost there …",
    p_check: "Checking mods …",
    p_remove: "Removing {0} …",
    p_load: "Loading {0} ({1}/{2}) – {3} %",
    p_unpack: "Installing {0} ({1}/{2}) …",
    p_start: "Game is starting …",
    p_noeac: "7 Days to Die starts without EasyAntiCheat (the server has it off). In the game “Join game” → “Connect to IP” – the address {0} is copied already (Ctrl+V).",

    // Game page cards
    modpack: "Mod pack",
    addons: "Add-ons",
    addons_soon: "Extra features for you come in a later version.",
    game_news: "News about this game",
    no_news: "No news yet.",

    // News kinds and what is new
    n_launcher: "Launcher",
    new_t: "New in Tidewick {0}",
    upd_new: "What is new:",
    ok: "Got it",
    n_all: "All",
    n_game: "Games",
    n_maintenance: "Maintenance and updates",
    n_community: "Community",
    n_contest: "Contests",

    // Coming soon
    contests_t: "Picture contests and votes move in here soon: submit, vote, win.",
    soon_big: "Coming soon",

    // Settings
    s_read: "Easy to read and use",
    s_font: "Text size",
    s_font_t: "Everything in the launcher gets bigger or smaller",
    s_contrast: "High contrast",
    s_motion: "Less movement and animation",
    s_big: "Big buttons",
    s_lang: "Language",
    s_launcher: "Launcher",
    s_auto: "Start with Windows",
    s_server: "Connected to",
    s_account: "Account",
    s_role: "Role",
    logout: "Sign out",

    // Roles
    r_owner: "Owner",
    r_deputy: "Deputy",
    r_moderator: "Moderator",
    r_player: "Player",

    // About and updates
    s_about: "About Tidewick",
    s_ver: "Version {0}",
    s_upd_ok: "up to date",
    s_upd_t: "Updates come automatically from GLIMMERHOLM – a red button top left shows them.",
    help: "Help on Discord",

    // Launcher update
    upd_btn: "⬆ Update {0}",
    upd_title: "Update Tidewick",
    upd_q: "Version {1} is here, you have {0}. Tidewick loads it, checks it and restarts – your sign-in and settings stay.",
    upd_go: "Update now",
    upd_load: "Loading … {0} %",
    upd_restart: "Restarting …",

    // News administration
    a_news: "News",
    a_new: "Write news",
    a_edit: "Edit",
    a_del: "Delete",
    a_del_q: "Really delete “{0}”?",
    a_title: "Title",
    a_text: "Text",
    a_kind: "Kind",
    a_game: "Game",
    a_game_ph: "e.g. Valheim",

    // Offline screen
    off_t: "No connection right now",
    off_tt: "You stay signed in. The launcher tries again by itself every 15 seconds.",

    // Shared
    cancel: "Cancel",
    yes_del: "Delete",
    signed_out: "You were signed out – please sign in again.",
    retry: "Try again",
    loading: "Loading …"
  },
};

// Live map tab. The map keeps its own dictionary, read through mt(key, …):
// entries that take numbers are functions, and a key the page's language
// lacks falls back to German. locCat, vehName and locName are small tables of
// their own (category key, vehicle type, location id → name).
const MT = {
  de: {
    locations: "📍 Orte",
    locAll: "alle",
    locNone: "keine",
    vehicles: "⛵ Gefährte",
    fit: "⤢ Ganze Karte",
    players: (n) => `Spieler online (${n})`,
    waiting: "Warte auf Daten vom Server …",
    online: (n) => `Spieler online: ${n}`,
    pos: (x, z) => `📍 X ${x} · Z ${z}`,
    explored: (p) => `${p} % erkundet`,
    vehTitle: (n) => `Gefährte (${n})`,
    day: (d, f) => `Tag ${d}` + (typeof f === "number" && isFinite(f) ? " · " + mapClock(f) + " Uhr" : ""),
    loading: (d, t) => `Lade Karte … ${d} / ${t} MB`,
    generating: "Chartwisp berechnet die Karte noch – das dauert beim ersten Start ein paar Minuten.",
    pubHint: (sp) => "Die Karte zeigt nur, was auf dem Server schon erkundet wurde." +
      (sp ? " Spieler erscheinen nur, wenn sie im Spiel ihre Position teilen." : " Andere Spieler werden nicht angezeigt."),
    offline: "Der Server ist gerade aus – gezeigt wird der letzte Stand.",
    helpPub: "Mausrad = Zoom · Ziehen = Verschieben · Doppelklick = Hineinzoomen · Klick auf einen Spieler = folgen.",
    locCat: {
      start: "Startpunkt", boss: "Bosse", vendor: "Händler", dungeon: "Dungeons", rune: "Runen- und Wegsteine",
      camp: "Lager und Dörfer", ruin: "Ruinen und Bauwerke", nature: "Natur", other: "Sonstiges"
    },
    vehName: { Raft: "Floß", Karve: "Karve", VikingShip: "Langschiff", VikingShip_Ashlands: "Drakkar", Cart: "Karren" },
    locName: {
      StartTemple: "Startpunkt", Eikthyrnir: "Eikthyr", GDKing: "Der Älteste", Bonemass: "Knochenwanst",
      Dragonqueen: "Moder", GoblinKing: "Yagluth", Mistlands_DvergrBossEntrance1: "Die Königin", FaderLocation: "Fader",
      Vendor_BlackForest: "Haldor (Händler)", Hildir_camp: "Hildir", BogWitch_Camp: "Moorhexe"
    }
  },
  en: {
    locations: "📍 Places",
    locAll: "all",
    locNone: "none",
    vehicles: "⛵ Vehicles",
    fit: "⤢ Whole map",
    players: (n) => `Players online (${n})`,
    waiting: "Waiting for data from the server …",
    online: (n) => `Players online: ${n}`,
    pos: (x, z) => `📍 X ${x} · Z ${z}`,
    explored: (p) => `${p} % explored`,
    vehTitle: (n) => `Vehicles (${n})`,
    day: (d, f) => `Day ${d}` + (typeof f === "number" && isFinite(f) ? " · " + mapClock(f) : ""),
    loading: (d, t) => `Loading map … ${d} / ${t} MB`,
    generating: "Chartwisp is still computing the map – at the first start that takes a few minutes.",
    pubHint: (sp) => "The map only shows what has been explored on the server." +
      (sp ? " Players only show when they share their position in the game." : " Other players aren't shown."),
    offline: "The server is off right now – showing the last state.",
    helpPub: "Mouse wheel = zoom · drag = move · double-click = zoom in · click a player = follow.",
    locCat: {
      start: "Start", boss: "Bosses", vendor: "Traders", dungeon: "Dungeons", rune: "Rune and way stones",
      camp: "Camps and villages", ruin: "Ruins and buildings", nature: "Nature", other: "Other"
    },
    vehName: { Raft: "Raft", Karve: "Karve", VikingShip: "Longship", VikingShip_Ashlands: "Drakkar", Cart: "Cart" },
    locName: {
      StartTemple: "Start", Eikthyrnir: "Eikthyr", GDKing: "The Elder", Bonemass: "Bonemass", Dragonqueen: "Moder",
      GoblinKing: "Yagluth", Mistlands_DvergrBossEntrance1: "The Queen", FaderLocation: "Fader",
      Vendor_BlackForest: "Haldor (trader)", Hildir_camp: "Hildir", BogWitch_Camp: "Bog witch"
    }
  }
};

// Names of points of interest by the start of their id (or, with "*", by a
// part anywhere in it), tried in this order; letters compare without regard
// to case. German first, then English.
const LOC_NAMES = [
  ["Hildir_crypt", "Hildirs Grabkammer", "Hildir's crypt"],
  ["Hildir_cave", "Hildirs Höhle", "Hildir's cave"],
  ["Hildir_plainsfortress", "Hildirs Festung", "Hildir's fortress"],
  ["SunkenCrypt", "Versunkene Krypta", "Sunken crypt"],
  ["Crypt", "Grabkammer", "Burial chamber"],
  ["TrollCave", "Trollhöhle", "Troll cave"],
  ["MountainCave", "Frosthöhle", "Frost cave"],
  ["*DvergrTownEntrance", "Befallene Mine", "Infested mine"],
  ["CharredFortress", "Festung", "Fortress"],
  ["MorgenHole", "Morgen-Loch", "Morgen hole"],
  ["PutridHole", "Fauliges Loch", "Putrid hole"],
  ["Vegvisir", "Wegweiser (Boss)", "Vegvisir (boss)"],
  ["Runestone", "Runenstein", "Runestone"],
  ["Waymarker", "Wegmarke", "Waymarker"],
  ["GoblinCamp", "Fuling-Dorf", "Fuling village"],
  ["Greydwarf_camp", "Grauzwerg-Nest", "Greydwarf nest"],
  ["WoodVillage", "Draugr-Dorf", "Draugr village"],
  ["WoodFarm", "Verlassener Hof", "Abandoned farm"],
  ["ShipSetting", "Steinschiff", "Stone ship"],
  ["StoneHenge", "Steinkreis", "Stone circle"],
  ["StoneTower", "Turmruine", "Tower ruin"],
  ["SwampHut", "Sumpfhütte", "Swamp hut"],
  ["SwampRuin", "Sumpfruine", "Swamp ruin"],
  ["SwampWell", "Sumpfbrunnen", "Swamp well"],
  ["AbandonedLogCabin", "Verlassene Hütte", "Abandoned cabin"],
  ["MountainGrave", "Berggrab", "Mountain grave"],
  ["MountainWell", "Bergbrunnen", "Mountain well"],
  ["Dolmen", "Dolmen", "Dolmen"],
  ["Ruin", "Ruine", "Ruin"],
  ["DrakeNest", "Drachennest", "Dragon nest"],
  ["FireHole", "Surtling-Geysir", "Surtling geyser"],
  ["TarPit", "Teergrube", "Tar pit"],
  ["*Giant", "Riesenüberreste", "Giant remains"],
  ["*Excavation", "Ausgrabung", "Excavation"],
  ["*ShipWreck", "Schiffswrack", "Shipwreck"],
  ["Leviathan", "Leviathan", "Leviathan"]
];
