-- Demo data for a local run, generated with a fixed seed: the areas of
-- Greece by prefecture with their towns, the business categories, two sales
-- teams with an owner and a member each, an administrator, :businesses
-- businesses spread over the towns, and the teams' work on them.
-- Run as the database owner on freshly migrated tables: psql -v businesses=N -f seed.sql

\set ON_ERROR_STOP on
set client_min_messages = warning;
select setseed(0.57) as seeded \gset

begin;

-- Prefectures (region, name) and their towns: name, position, share of the
-- catalogue, telephone prefix.
create temporary table towns (prefecture text, region text, town text, lat float8, lng float8, weight float8,
                              prefix text) on commit drop;
insert into towns values
  ('Αττική', 'Αττικής', 'Αθήνα', 37.9838, 23.7275, 250, '210'),
  ('Αττική', 'Αττικής', 'Πειραιάς', 37.9420, 23.6465, 40, '210'),
  ('Αττική', 'Αττικής', 'Περιστέρι', 38.0150, 23.6919, 20, '210'),
  ('Αττική', 'Αττικής', 'Καλλιθέα', 37.9550, 23.7017, 15, '210'),
  ('Αττική', 'Αττικής', 'Γλυφάδα', 37.8650, 23.7530, 12, '210'),
  ('Αττική', 'Αττικής', 'Μαρούσι', 38.0500, 23.8000, 15, '210'),
  ('Αττική', 'Αττικής', 'Κηφισιά', 38.0740, 23.8110, 10, '210'),
  ('Αττική', 'Αττικής', 'Χαλάνδρι', 38.0210, 23.8000, 12, '210'),
  ('Αττική', 'Αττικής', 'Ελευσίνα', 38.0410, 23.5420, 5, '2105'),
  ('Αττική', 'Αττικής', 'Μέγαρα', 37.9960, 23.3440, 4, '22960'),
  ('Θεσσαλονίκη', 'Κεντρικής Μακεδονίας', 'Θεσσαλονίκη', 40.6401, 22.9444, 90, '2310'),
  ('Θεσσαλονίκη', 'Κεντρικής Μακεδονίας', 'Καλαμαριά', 40.5820, 22.9500, 15, '2310'),
  ('Θεσσαλονίκη', 'Κεντρικής Μακεδονίας', 'Εύοσμος', 40.6650, 22.9090, 8, '2310'),
  ('Αιτωλοακαρνανία', 'Δυτικής Ελλάδας', 'Αγρίνιο', 38.6214, 21.4078, 8, '26410'),
  ('Αιτωλοακαρνανία', 'Δυτικής Ελλάδας', 'Μεσολόγγι', 38.3687, 21.4297, 3, '26310'),
  ('Αργολίδα', 'Πελοποννήσου', 'Άργος', 37.6333, 22.7333, 4, '27510'),
  ('Αργολίδα', 'Πελοποννήσου', 'Ναύπλιο', 37.5673, 22.8016, 3, '27520'),
  ('Αρκαδία', 'Πελοποννήσου', 'Τρίπολη', 37.5089, 22.3794, 5, '2710'),
  ('Άρτα', 'Ηπείρου', 'Άρτα', 39.1603, 20.9856, 3, '26810'),
  ('Αχαΐα', 'Δυτικής Ελλάδας', 'Πάτρα', 38.2466, 21.7346, 20, '2610'),
  ('Αχαΐα', 'Δυτικής Ελλάδας', 'Αίγιο', 38.2500, 22.0811, 3, '26910'),
  ('Βοιωτία', 'Στερεάς Ελλάδας', 'Λιβαδειά', 38.4360, 22.8750, 3, '22610'),
  ('Βοιωτία', 'Στερεάς Ελλάδας', 'Θήβα', 38.3250, 23.3190, 3, '22620'),
  ('Γρεβενά', 'Δυτικής Μακεδονίας', 'Γρεβενά', 40.0840, 21.4270, 1, '24620'),
  ('Δράμα', 'Ανατολικής Μακεδονίας και Θράκης', 'Δράμα', 41.1500, 24.1470, 4, '25210'),
  ('Δωδεκάνησα', 'Νοτίου Αιγαίου', 'Ρόδος', 36.4341, 28.2176, 8, '22410'),
  ('Δωδεκάνησα', 'Νοτίου Αιγαίου', 'Κως', 36.8930, 27.2880, 3, '22420'),
  ('Έβρος', 'Ανατολικής Μακεδονίας και Θράκης', 'Αλεξανδρούπολη', 40.8457, 25.8739, 5, '25510'),
  ('Έβρος', 'Ανατολικής Μακεδονίας και Θράκης', 'Ορεστιάδα', 41.5030, 26.5310, 2, '25520'),
  ('Εύβοια', 'Στερεάς Ελλάδας', 'Χαλκίδα', 38.4636, 23.6035, 6, '22210'),
  ('Ευρυτανία', 'Στερεάς Ελλάδας', 'Καρπενήσι', 38.9120, 21.7950, 1, '22370'),
  ('Ζάκυνθος', 'Ιονίων Νήσων', 'Ζάκυνθος', 37.7870, 20.8990, 3, '26950'),
  ('Ηλεία', 'Δυτικής Ελλάδας', 'Πύργος', 37.6750, 21.4410, 4, '26210'),
  ('Ημαθία', 'Κεντρικής Μακεδονίας', 'Βέροια', 40.5240, 22.2020, 4, '23310'),
  ('Ηράκλειο', 'Κρήτης', 'Ηράκλειο', 35.3387, 25.1442, 15, '2810'),
  ('Θεσπρωτία', 'Ηπείρου', 'Ηγουμενίτσα', 39.5060, 20.2650, 1, '26650'),
  ('Ιωάννινα', 'Ηπείρου', 'Ιωάννινα', 39.6650, 20.8537, 8, '26510'),
  ('Καβάλα', 'Ανατολικής Μακεδονίας και Θράκης', 'Καβάλα', 40.9396, 24.4069, 5, '2510'),
  ('Καρδίτσα', 'Θεσσαλίας', 'Καρδίτσα', 39.3650, 21.9210, 4, '24410'),
  ('Καστοριά', 'Δυτικής Μακεδονίας', 'Καστοριά', 40.5190, 21.2680, 2, '24670'),
  ('Κέρκυρα', 'Ιονίων Νήσων', 'Κέρκυρα', 39.6243, 19.9217, 5, '26610'),
  ('Κεφαλληνία', 'Ιονίων Νήσων', 'Αργοστόλι', 38.1750, 20.4890, 2, '26710'),
  ('Κιλκίς', 'Κεντρικής Μακεδονίας', 'Κιλκίς', 40.9930, 22.8750, 2, '23410'),
  ('Κοζάνη', 'Δυτικής Μακεδονίας', 'Κοζάνη', 40.3010, 21.7880, 4, '24610'),
  ('Κορινθία', 'Πελοποννήσου', 'Κόρινθος', 37.9386, 22.9272, 4, '27410'),
  ('Κυκλάδες', 'Νοτίου Αιγαίου', 'Ερμούπολη', 37.4440, 24.9430, 2, '22810'),
  ('Κυκλάδες', 'Νοτίου Αιγαίου', 'Νάξος', 37.1040, 25.3760, 2, '22850'),
  ('Λακωνία', 'Πελοποννήσου', 'Σπάρτη', 37.0740, 22.4300, 2, '27310'),
  ('Λάρισα', 'Θεσσαλίας', 'Λάρισα', 39.6390, 22.4191, 12, '2410'),
  ('Λασίθι', 'Κρήτης', 'Άγιος Νικόλαος', 35.1900, 25.7160, 2, '28410'),
  ('Λέσβος', 'Βορείου Αιγαίου', 'Μυτιλήνη', 39.1100, 26.5550, 3, '22510'),
  ('Λευκάδα', 'Ιονίων Νήσων', 'Λευκάδα', 38.8330, 20.7070, 1, '26450'),
  ('Μαγνησία', 'Θεσσαλίας', 'Βόλος', 39.3610, 22.9420, 8, '24210'),
  ('Μεσσηνία', 'Πελοποννήσου', 'Καλαμάτα', 37.0389, 22.1142, 6, '27210'),
  ('Ξάνθη', 'Ανατολικής Μακεδονίας και Θράκης', 'Ξάνθη', 41.1350, 24.8880, 4, '25410'),
  ('Πέλλα', 'Κεντρικής Μακεδονίας', 'Έδεσσα', 40.8020, 22.0470, 2, '23810'),
  ('Πέλλα', 'Κεντρικής Μακεδονίας', 'Γιαννιτσά', 40.7910, 22.4080, 2, '23820'),
  ('Πιερία', 'Κεντρικής Μακεδονίας', 'Κατερίνη', 40.2710, 22.5060, 4, '23510'),
  ('Πρέβεζα', 'Ηπείρου', 'Πρέβεζα', 38.9590, 20.7510, 2, '26820'),
  ('Ρέθυμνο', 'Κρήτης', 'Ρέθυμνο', 35.3660, 24.4820, 3, '28310'),
  ('Ροδόπη', 'Ανατολικής Μακεδονίας και Θράκης', 'Κομοτηνή', 41.1220, 25.4060, 3, '25310'),
  ('Σάμος', 'Βορείου Αιγαίου', 'Σάμος', 37.7570, 26.9770, 1, '22730'),
  ('Σέρρες', 'Κεντρικής Μακεδονίας', 'Σέρρες', 41.0856, 23.5478, 5, '23210'),
  ('Τρίκαλα', 'Θεσσαλίας', 'Τρίκαλα', 39.5550, 21.7680, 5, '24310'),
  ('Φθιώτιδα', 'Στερεάς Ελλάδας', 'Λαμία', 38.9000, 22.4330, 5, '22310'),
  ('Φλώρινα', 'Δυτικής Μακεδονίας', 'Φλώρινα', 40.7820, 21.4100, 1, '23850'),
  ('Φωκίδα', 'Στερεάς Ελλάδας', 'Άμφισσα', 38.5270, 22.3770, 1, '22650'),
  ('Χαλκιδική', 'Κεντρικής Μακεδονίας', 'Πολύγυρος', 40.3790, 23.4430, 1, '23710'),
  ('Χαλκιδική', 'Κεντρικής Μακεδονίας', 'Νέα Μουδανιά', 40.2380, 23.2870, 2, '23730'),
  ('Χανιά', 'Κρήτης', 'Χανιά', 35.5138, 24.0180, 6, '28210'),
  ('Χίος', 'Βορείου Αιγαίου', 'Χίος', 38.3680, 26.1360, 2, '22710');

insert into public.areas (name, region, center_lat, center_lng)
select prefecture, min(region), avg(lat), avg(lng) from towns group by prefecture;
insert into public.areas (name, region, center_lat, center_lng, parent_id)
select t.town, t.region, t.lat, t.lng, p.id from towns t join public.areas p on p.name = t.prefecture and p.parent_id is null
where t.town <> t.prefecture;

-- Towns with the same name as their prefecture are the prefecture itself.
create temporary table places on commit drop as
select a.id as area_id, t.lat, t.lng, t.prefix, t.town, t.prefecture,
       sum(t.weight) over (order by t.town) / sum(t.weight) over () as upto,
       (sum(t.weight) over (order by t.town) - t.weight) / sum(t.weight) over () as from_share,
       case when t.weight >= 90 then 0.05 when t.weight >= 10 then 0.018 else 0.012 end as spread
from towns t
join public.areas a on a.name = t.town and (a.parent_id is not null or t.town = t.prefecture);

insert into public.categories (section, name) values
  ('Διαμονή', 'Ενοικιαζόμενα δωμάτια / Διαμερίσματα'), ('Διαμονή', 'Κάμπινγκ'), ('Διαμονή', 'Ξενοδοχείο'),
  ('Εκπαίδευση', 'Ιδιωτικό σχολείο'), ('Εκπαίδευση', 'Κέντρο ξένων γλωσσών'), ('Εκπαίδευση', 'Λοιπές σχολές'),
  ('Εκπαίδευση', 'Παιδικός σταθμός'), ('Εκπαίδευση', 'Σχολή οδηγών'), ('Εκπαίδευση', 'Φροντιστήριο'),
  ('Εκπαίδευση', 'Ωδείο / Καλλιτεχνική σχολή'),
  ('Επαγγελματικές υπηρεσίες', 'Αγροτικές επιχειρήσεις'), ('Επαγγελματικές υπηρεσίες', 'Ασφαλιστικό γραφείο'),
  ('Επαγγελματικές υπηρεσίες', 'Βιομηχανία / Χονδρική / Εταιρείες'),
  ('Επαγγελματικές υπηρεσίες', 'Γραφείο τελετών'),
  ('Επαγγελματικές υπηρεσίες', 'Διαφήμιση / Marketing / Εκτυπώσεις'),
  ('Επαγγελματικές υπηρεσίες', 'Δικηγορικό γραφείο'), ('Επαγγελματικές υπηρεσίες', 'Εσωτερική διακόσμηση'),
  ('Επαγγελματικές υπηρεσίες', 'Ιστοσελίδες / IT'),
  ('Επαγγελματικές υπηρεσίες', 'Καθαρισμοί / Απολυμάνσεις / Καθαριστήριο'),
  ('Επαγγελματικές υπηρεσίες', 'Κατασκευαστική εταιρεία'), ('Επαγγελματικές υπηρεσίες', 'Λογιστικό γραφείο'),
  ('Επαγγελματικές υπηρεσίες', 'Λοιπές επαγγελματικές υπηρεσίες'),
  ('Επαγγελματικές υπηρεσίες', 'Μεσιτικό γραφείο'), ('Επαγγελματικές υπηρεσίες', 'Μηχανικός / Αρχιτέκτονας'),
  ('Επαγγελματικές υπηρεσίες', 'Τεχνικός (ηλεκτρολόγος, υδραυλικός κ.ά.)'),
  ('Επαγγελματικές υπηρεσίες', 'Φωτογράφος / Εκδηλώσεις'),
  ('Επαγγελματικές υπηρεσίες', 'Χρηματοοικονομικές υπηρεσίες / Τράπεζα'),
  ('Εστίαση', 'Catering / Delivery'), ('Εστίαση', 'Fast food / Burger'), ('Εστίαση', 'Εστιατόριο'),
  ('Εστίαση', 'Ζαχαροπλαστείο / Παγωτά'), ('Εστίαση', 'Καφετέρια'), ('Εστίαση', 'Κλαμπ / Νυχτερινό κέντρο'),
  ('Εστίαση', 'Μπαρ'), ('Εστίαση', 'Οινοποιείο / Ζυθοποιείο'), ('Εστίαση', 'Πιτσαρία'),
  ('Εστίαση', 'Ταβέρνα / Ελληνική κουζίνα'), ('Εστίαση', 'Φούρνος'), ('Εστίαση', 'Ψαροταβέρνα'),
  ('Εστίαση', 'Ψητοπωλείο / Σουβλατζίδικο'),
  ('Λιανική', 'Delicatessen / Τρόφιμα'), ('Λιανική', 'Pet shop'), ('Λιανική', 'Αθλητικά είδη'),
  ('Λιανική', 'Ανθοπωλείο / Φυτώριο'), ('Λιανική', 'Βιβλιοπωλείο / Χαρτικά'),
  ('Λιανική', 'Δώρα / Σουβενίρ / Παιχνίδια'), ('Λιανική', 'Έπιπλα / Είδη σπιτιού'),
  ('Λιανική', 'Ηλεκτρονικά / Κινητά'), ('Λιανική', 'Ιχθυοπωλείο'), ('Λιανική', 'Κάβα / Ποτά'),
  ('Λιανική', 'Καλλυντικά'), ('Λιανική', 'Καπνοπωλείο / Περίπτερο'), ('Λιανική', 'Κοσμηματοπωλείο'),
  ('Λιανική', 'Κρεοπωλείο'), ('Λιανική', 'Λοιπά καταστήματα'), ('Λιανική', 'Οπτικά'),
  ('Λιανική', 'Οπωροπωλείο / Λαϊκή'), ('Λιανική', 'Ρούχα'), ('Λιανική', 'Σιδηρικά / Οικοδομικά υλικά'),
  ('Λιανική', 'Σούπερ μάρκετ / Μίνι μάρκετ'), ('Λιανική', 'Υποδήματα / Αξεσουάρ'),
  ('Λιανική', 'Χόμπι / Υφάσματα / Μουσικά όργανα'),
  ('Ομορφιά & ευεξία', 'Pilates / Yoga'), ('Ομορφιά & ευεξία', 'Spa / Μασάζ'),
  ('Ομορφιά & ευεξία', 'Tattoo / Piercing'), ('Ομορφιά & ευεξία', 'Γυμναστήριο'),
  ('Ομορφιά & ευεξία', 'Διατροφολόγος'), ('Ομορφιά & ευεξία', 'Ινστιτούτο αισθητικής'),
  ('Ομορφιά & ευεξία', 'Κομμωτήριο'), ('Ομορφιά & ευεξία', 'Κουρείο'), ('Ομορφιά & ευεξία', 'Νύχια'),
  ('Ομορφιά & ευεξία', 'Πολεμικές τέχνες'), ('Ομορφιά & ευεξία', 'Σχολή χορού'),
  ('Οχήματα & μεταφορές', 'Ανταλλακτικά'), ('Οχήματα & μεταφορές', 'Αντιπροσωπεία αυτοκινήτων'),
  ('Οχήματα & μεταφορές', 'Ελαστικά / Βουλκανιζατέρ'), ('Οχήματα & μεταφορές', 'Ενοικιάσεις οχημάτων'),
  ('Οχήματα & μεταφορές', 'Μεταφορές / Courier / Ταξί'), ('Οχήματα & μεταφορές', 'Μοτοσυκλέτες'),
  ('Οχήματα & μεταφορές', 'Πλυντήριο αυτοκινήτων'), ('Οχήματα & μεταφορές', 'Πρατήριο καυσίμων'),
  ('Οχήματα & μεταφορές', 'Σκάφη'), ('Οχήματα & μεταφορές', 'Συνεργείο αυτοκινήτων'),
  ('Οχήματα & μεταφορές', 'Ταξιδιωτικό γραφείο'),
  ('Σύλλογοι & οργανισμοί', 'Σύλλογος / ΜΚΟ'),
  ('Υγεία', 'Γηροκομείο'), ('Υγεία', 'Διαγνωστικό κέντρο / Εργαστήριο'), ('Υγεία', 'Εναλλακτικές θεραπείες'),
  ('Υγεία', 'Ιατρείο'), ('Υγεία', 'Ιατρικά είδη'), ('Υγεία', 'Κλινική'), ('Υγεία', 'Κτηνίατρος / Pet grooming'),
  ('Υγεία', 'Λογοθεραπεία'), ('Υγεία', 'Οδοντιατρείο'), ('Υγεία', 'Οφθαλμίατρος'), ('Υγεία', 'Φαρμακείο'),
  ('Υγεία', 'Φυσικοθεραπευτήριο'), ('Υγεία', 'Ψυχολόγος'),
  ('Ψυχαγωγία & αθλητισμός', 'Escape room / Παιχνίδια / Στοίχημα'),
  ('Ψυχαγωγία & αθλητισμός', 'Αθλητικός σύλλογος / Ακαδημία'), ('Ψυχαγωγία & αθλητισμός', 'Γκαλερί'),
  ('Ψυχαγωγία & αθλητισμός', 'Σινεμά / Θέατρο');

create temporary table kinds on commit drop as
select id, row_number() over (order by section, name) as n, split_part(name, ' / ', 1) as word,
       case when section in ('Εστίαση', 'Λιανική', 'Ομορφιά & ευεξία') then 4.0 else 1.0 end as weight
from public.categories;

-- The catalogue.
create temporary table words (w text[], surnames text[], streets text[]) on commit drop;
insert into words values (
  array['Αύρα', 'Ήλιος', 'Γαλήνη', 'Αστέρι', 'Ελιά', 'Λιμάνι', 'Ορίζοντας', 'Πλάτανος', 'Κυκλάμινο', 'Δελφίνι',
        'Ακρόπολη', 'Ολυμπία', 'Μέλισσα', 'Αιγαίο', 'Ιόνιο', 'Πήγασος', 'Νεφέλη', 'Ίριδα', 'Φάρος', 'Κύμα',
        'Ανατολή', 'Ζέφυρος', 'Αρμονία', 'Θάλασσα', 'Άνθος', 'Κρίνος', 'Δάφνη', 'Μυρτιά', 'Πεύκο', 'Κέδρος',
        'Γωνιά', 'Στέκι', 'Αλκυόνη', 'Ροδιά', 'Βασιλικός', 'Καμέλια', 'Ευτυχία', 'Πρόοδος', 'Νέα Εποχή', 'Ουράνιο'],
  array['Παπαδόπουλος', 'Γεωργίου', 'Νικολάου', 'Ιωάννου', 'Δημητρίου', 'Κωνσταντίνου', 'Παπαδάκης',
        'Βασιλείου', 'Αθανασίου', 'Χριστοδούλου', 'Μακρής', 'Οικονόμου', 'Αντωνίου', 'Καραγιάννης', 'Παππάς',
        'Σταυρόπουλος', 'Αλεξίου', 'Μιχαηλίδης', 'Λαμπρόπουλος', 'Ζαχαρίου', 'Πετρίδης', 'Κυριακίδης',
        'Σαββίδης', 'Τσακίρης', 'Ραπτόπουλος'],
  array['Ερμού', 'Σταδίου', 'Πανεπιστημίου', 'Αθηνάς', 'Ακαδημίας', 'Αγίου Δημητρίου', 'Εγνατίας',
        'Τσιμισκή', 'Κολοκοτρώνη', 'Μητροπόλεως', 'Ελ. Βενιζέλου', '28ης Οκτωβρίου', 'Παπαφλέσσα',
        'Καραϊσκάκη', 'Ανδρέα Παπανδρέου', 'Μιαούλη', 'Κανάρη', 'Αριστοτέλους', 'Πλάτωνος', 'Ομήρου']);

create temporary table picks on commit drop as
select g as n, random() as place_r, random() as kind_r, random() as r1, random() as r2, random() as r3,
       random() as r4, random() as r5, random() as r6
from generate_series(1, :businesses) g;

create temporary table kind_shares on commit drop as
select id, word, (sum(weight) over (order by n) - weight) / sum(weight) over () as from_share,
       sum(weight) over (order by n) / sum(weight) over () as upto
from kinds;

insert into public.businesses (name, category_id, area_id, lat, lng, address, phone, email, website,
                               website_status, social, is_chain, discovered, first_seen_at, created_at)
select k.word || ' ' || case when p.r1 < 0.5 then w.w[1 + floor(p.r2 * 40)::int]
                             else w.surnames[1 + floor(p.r2 * 25)::int] end,
       k.id, pl.area_id,
       pl.lat + (p.r3 - 0.5) * 2 * pl.spread, pl.lng + (p.r4 - 0.5) * 2.6 * pl.spread,
       w.streets[1 + floor(p.r5 * 20)::int] || ' ' || (1 + floor(p.r6 * 180))::int || ', ' || pl.town,
       case when p.r1 < 0.08 then null
            when p.r3 < 0.3 then '69' || lpad((floor(p.r6 * 1e8))::bigint::text, 8, '0')
            else pl.prefix || lpad((floor(p.r5 * 10 ^ (10 - length(pl.prefix))))::bigint::text,
                                   10 - length(pl.prefix), '0') end,
       case when p.r4 < 0.25 then 'info' || p.n || '@example.gr' end,
       case when p.r4 < 0.45 then 'https://www.example-' || p.n || '.gr' end,
       case when p.r4 < 0.35 then 'ok' when p.r4 < 0.42 then 'dead' when p.r4 < 0.45 then 'platform_only'
            else 'none' end,
       case when p.r5 < 0.2 then jsonb_build_object('facebook', 'https://facebook.com/biz' || p.n) end,
       p.r6 < 0.03,
       p.r2 < 0.04,
       case when p.r2 < 0.04 then now() - (p.r3 * 60) * interval '1 day' end,
       now() - interval '400 days'
from picks p
join places pl on p.place_r >= pl.from_share and p.place_r < pl.upto
join kind_shares k on p.kind_r >= k.from_share and p.kind_r < k.upto
cross join words w;

analyze public.businesses;

-- Accounts: an owner and a member for each of two teams, an administrator,
-- and a user of no team but their own.
insert into auth.users (id, email, raw_user_meta_data, email_confirmed_at) values
  ('a0000000-0000-4000-8000-000000000001', 'owner.athens@tessaro.local', '{"display_name": "Μαρία Αθανασίου"}', now()),
  ('a0000000-0000-4000-8000-000000000002', 'seller.athens@tessaro.local', '{"display_name": "Γιώργος Παππάς"}', now()),
  ('b0000000-0000-4000-8000-000000000001', 'owner.thessaloniki@tessaro.local', '{"display_name": "Ελένη Σαββίδη"}', now()),
  ('b0000000-0000-4000-8000-000000000002', 'seller.thessaloniki@tessaro.local', '{"display_name": "Νίκος Πετρίδης"}', now()),
  ('c0000000-0000-4000-8000-000000000001', 'admin@tessaro.local', '{"display_name": "Διαχειριστής"}', now());
update public.teams t set name = 'Πωλήσεις Αθήνας'
  from public.team_members m where m.team_id = t.id and m.user_id = 'a0000000-0000-4000-8000-000000000001';
update public.teams t set name = 'Πωλήσεις Θεσσαλονίκης'
  from public.team_members m where m.team_id = t.id and m.user_id = 'b0000000-0000-4000-8000-000000000001';
-- The sellers join their owner's team and leave their own.
delete from public.teams t using public.team_members m
 where m.team_id = t.id and m.user_id in ('a0000000-0000-4000-8000-000000000002', 'b0000000-0000-4000-8000-000000000002');
insert into public.team_members (team_id, user_id, display_name)
select o.team_id, s.id, s.raw_user_meta_data ->> 'display_name'
from auth.users s join public.team_members o on o.user_id = case s.id
  when 'a0000000-0000-4000-8000-000000000002' then 'a0000000-0000-4000-8000-000000000001'::uuid
  when 'b0000000-0000-4000-8000-000000000002' then 'b0000000-0000-4000-8000-000000000001'::uuid end;
insert into private.app_admins (user_id) values ('c0000000-0000-4000-8000-000000000001');

create temporary table crew on commit drop as
select m.team_id, m.user_id, m.id as member_id, m.role, case when t.name like '%Αθήνας' then 'Αττική' else 'Θεσσαλονίκη' end as home
from public.team_members m join public.teams t on t.id = m.team_id
where t.name in ('Πωλήσεις Αθήνας', 'Πωλήσεις Θεσσαλονίκης');

insert into private.suite_accounts (team_id, tallibo_customer)
select distinct team_id, case when home = 'Αττική' then 'demo-athens' else 'demo-thessaloniki' end from crew;
insert into private.company_configs (customer, product, revision, payload) values
  ('demo-athens', 'tessaro', 1, '{"c": "demo-athens", "settings": {"officeEmail": "orders@athens.example.gr"}}'),
  ('demo-thessaloniki', 'tessaro', 1, '{"c": "demo-thessaloniki", "settings": {"officeEmail": "orders@thess.example.gr"}}');

-- Each member works the towns of the home prefecture.
insert into public.area_assignments (member_id, area_id, team_id)
select c.member_id, a.id, c.team_id
from crew c join public.areas p on p.name = c.home and p.parent_id is null
join public.areas a on a.parent_id = p.id or a.id = p.id
where (c.role = 'owner') = (a.name in ('Αθήνα', 'Θεσσαλονίκη', 'Πειραιάς', 'Καλαμαριά'))
   or a.parent_id is null and c.role = 'owner';

-- The teams' work: statuses, calls, call-backs and appointments on a share
-- of their home businesses.
create temporary table worked on commit drop as
select distinct on (c.team_id, b.id) c.team_id, c.user_id, b.id as business_id, random() as r1, random() as r2,
       random() as r3
from crew c
join public.areas p on p.name = c.home and p.parent_id is null
join public.areas a on a.parent_id = p.id or a.id = p.id
join public.businesses b on b.area_id = a.id
where random() < 0.06
order by c.team_id, b.id, random();

insert into public.call_log (business_id, team_id, user_id, outcome, note, created_at)
select business_id, team_id, user_id,
       (array['no_answer', 'callback', 'interested', 'appointment', 'not_interested', 'dialed'])[1 + floor(r2 * 6)::int],
       case when r3 < 0.2 then 'Να ξανακαλέσω μετά τις 12' end,
       now() - (r1 * 30) * interval '1 day'
from worked;

insert into public.business_status (business_id, team_id, status, notes, callback_date, contact_name,
                                    appointment_at, appointment_note, deal_stage, deal_value, updated_by)
select business_id, team_id,
       case when r1 < 0.25 then 'client' when r1 < 0.45 then 'rejected' else 'open' end,
       case when r2 < 0.3 then 'Ενδιαφέρεται για τιμοκατάλογο' end,
       case when r1 >= 0.45 and r2 < 0.15 then private.today() + (floor(r3 * 10) - 5)::int end,
       case when r3 < 0.3 then 'Κος ' || (array['Γιάννης', 'Κώστας', 'Δήμητρα', 'Σοφία'])[1 + floor(r2 * 4)::int] end,
       case when r3 > 0.97 then (private.today() + interval '9 hours' + floor(r2 * 9) * interval '1 hour')
            at time zone 'Europe/Athens' end,
       case when r3 > 0.97 then 'Παρουσίαση προϊόντων' end,
       case when r1 < 0.25 then 'won' when r2 < 0.1 then (array['lead', 'offer', 'negotiation'])[1 + floor(r3 * 3)::int] end,
       case when r1 < 0.25 or r2 < 0.1 then round((200 + r3 * 4800)::numeric, 2) end,
       user_id
from worked
on conflict (business_id, team_id) do update
  set status = excluded.status, notes = excluded.notes, callback_date = excluded.callback_date,
      contact_name = excluded.contact_name, appointment_at = excluded.appointment_at,
      appointment_note = excluded.appointment_note, deal_stage = excluded.deal_stage,
      deal_value = excluded.deal_value, updated_by = excluded.updated_by;
-- Spread the changes over the last month, as the calls are.
update private.status_changes set at = now() - (random() * 30) * interval '1 day';

insert into public.business_assignments (team_id, business_id, user_id)
select team_id, business_id, user_id from worked where r2 > 0.9
on conflict do nothing;

insert into public.team_tags (team_id, name, color)
select distinct c.team_id, t.name, t.color
from crew c, (values ('VIP', '#E5484D'), ('Χονδρική', '#2FBF71'), ('Νέο κατάστημα', '#5B8DEF')) t(name, color);
insert into public.business_tags (business_id, tag_id, team_id)
select w.business_id, t.id, t.team_id from worked w
join public.team_tags t on t.team_id = w.team_id and t.name = (array['VIP', 'Χονδρική', 'Νέο κατάστημα'])[1 + floor(w.r3 * 3)::int]
where w.r2 < 0.1
on conflict do nothing;

insert into public.call_scripts (team_id, category_id, body)
select distinct team_id, null::uuid,
       'Καλημέρα σας, είμαι από την εταιρεία μας. Θα θέλατε να σας στείλουμε τον νέο τιμοκατάλογο;' from crew;
insert into public.call_scripts (team_id, category_id, body)
select distinct c.team_id, k.id, 'Για την ' || k.name || ': ρωτήστε για την εβδομαδιαία παραγγελία.'
from crew c join public.categories k on k.name in ('Καφετέρια', 'Φούρνος');

insert into public.business_reports (team_id, business_id, kind, note, created_by)
select team_id, business_id, (array['closed', 'wrong_phone', 'wrong_location', 'other'])[1 + floor(r3 * 4)::int],
       'Αναφορά από το πεδίο', user_id
from worked where r1 < 0.004;

-- Alerts and the notifications of businesses that appeared since.
insert into public.alert_subscriptions (user_id, team_id, area_ids, category_ids)
select c.user_id, c.team_id, array[p.id], '{}'::uuid[]
from crew c join public.areas p on p.name = c.home and p.parent_id is null;
insert into public.businesses (name, category_id, area_id, lat, lng, address, discovered, first_seen_at)
select 'Νέα ' || k.word || ' ' || g, k.id, pl.area_id, pl.lat + (random() - 0.5) * 0.02,
       pl.lng + (random() - 0.5) * 0.02, 'Ερμού ' || g || ', ' || pl.town, true, now() - g * interval '1 day'
from generate_series(1, 12) g
join places pl on pl.town in ('Αθήνα', 'Θεσσαλονίκη') and g % 2 = (pl.town = 'Αθήνα')::int
join kinds k on k.n = 1 + (g * 7) % 102;
update public.notifications set read_at = now() where random() < 0.3;

-- Registry companies for some of the businesses, and new companies for the radars.
insert into private.kad_codes (code, descr) values
  ('10.71', 'Αρτοποιία· παραγωγή νωπών ειδών ζαχαροπλαστικής'), ('41.20', 'Κατασκευές κτιρίων'),
  ('45.20', 'Συντήρηση και επισκευή αυτοκινήτων οχημάτων'), ('47.11', 'Λιανικό εμπόριο σε μη εξειδικευμένα καταστήματα'),
  ('47.71', 'Λιανικό εμπόριο ενδυμάτων'), ('47.73', 'Λιανικό εμπόριο φαρμακευτικών προϊόντων'),
  ('47.76', 'Λιανικό εμπόριο λουλουδιών και φυτών'), ('55.10', 'Ξενοδοχεία και παρόμοια καταλύματα'),
  ('56.10', 'Δραστηριότητες εστιατορίων'), ('56.30', 'Δραστηριότητες παροχής ποτών'),
  ('62.01', 'Δραστηριότητες προγραμματισμού ηλεκτρονικών υπολογιστών'), ('68.31', 'Μεσιτικά γραφεία ακίνητης περιουσίας'),
  ('69.10', 'Νομικές δραστηριότητες'), ('69.20', 'Λογιστικές δραστηριότητες'), ('75.00', 'Κτηνιατρικές δραστηριότητες'),
  ('85.59', 'Άλλη εκπαίδευση π.δ.κ.α.'), ('86.23', 'Οδοντιατρική πρακτική'), ('93.13', 'Δραστηριότητες γυμναστηρίων'),
  ('96.02', 'Κομμωτήρια και κουρεία'), ('49.32', 'Δραστηριότητες ταξί');

create temporary table registered on commit drop as
select row_number() over (order by b.id) as n, b.*, pl.town, pl.prefecture, random() as r1, random() as r2
from public.businesses b join places pl on pl.area_id = b.area_id
where b.id in (select business_id from worked where r3 < 0.05) and b.phone is not null
limit 400;

insert into private.gemi_companies (ar_gemi, afm, name, titles, legal_type, status, is_active, incorporation_date,
                                    kad, kad_descr, gemi_office, street, street_number, city, prefecture,
                                    capital, capital_currency, decisions, branch_list)
select 100000000000 + r.n, lpad((100000000 + r.n * 7919)::text, 9, '0'),
       upper(r.name) || case when r.r1 < 0.5 then ' Ο.Ε.' else ' Μ.Ι.Κ.Ε.' end, array[r.name],
       case when r.r1 < 0.5 then 'ΟΕ' else 'ΙΚΕ' end, 'Ενεργή', true,
       current_date - (365 * 2 + floor(r.r2 * 3000))::int,
       array[k.code], array[k.descr], 'ΕΒΕ ' || r.prefecture,
       split_part(split_part(r.address, ',', 1), ' ', 1), split_part(split_part(r.address, ',', 1), ' ', 2), r.town,
       r.prefecture, round((5000 + r.r2 * 95000)::numeric, 0), 'EUR',
       jsonb_build_array(jsonb_build_object('subject', 'Δημοσίευση οικονομικών καταστάσεων', 'date', current_date - 200,
                                            'financial', true, 'status', 'Καταχωρήθηκε', 'url', null)),
       '[]'
from registered r
join private.kad_codes k on k.code = (select code from private.kad_codes order by code offset (r.n % 20) limit 1);

insert into private.gemi_links (business_id, ar_gemi, confirmed)
select r.id, 100000000000 + r.n, true from registered r where r.n % 2 = 0;
update public.businesses b set afm = c.afm
  from private.gemi_links l join private.gemi_companies c on c.ar_gemi = l.ar_gemi
 where l.business_id = b.id and l.confirmed;

insert into private.financial_statements (ar_gemi, fiscal_year, turnover, gross_profit, profit_before_tax,
                                          net_profit, equity, total_assets, employees)
select c.ar_gemi, y, round((50000 + random() * 900000)::numeric, 2), round((10000 + random() * 200000)::numeric, 2),
       round((random() * 80000 - 10000)::numeric, 2), round((random() * 60000 - 10000)::numeric, 2),
       round((20000 + random() * 300000)::numeric, 2), round((50000 + random() * 800000)::numeric, 2),
       (1 + floor(random() * 40))::int
from private.gemi_companies c, generate_series(extract(year from current_date)::int - 3,
                                               extract(year from current_date)::int - 1) y
where c.ar_gemi % 2 = 0;

insert into private.public_money_items (afm, source, ref, item_date, kind, title, organization, amount, url)
select c.afm, (array['khmdhs', 'diavgeia', 'espa'])[1 + (c.ar_gemi + i) % 3], c.ar_gemi || '-' || i,
       current_date - (i * 97) % 900, 'Σύμβαση', 'Προμήθεια ειδών για τον Δήμο', 'Δήμος ' || c.city,
       round((1000 + (c.ar_gemi % 97) * 250.5)::numeric, 2), null
from private.gemi_companies c, generate_series(1, 3) i
where c.ar_gemi % 3 = 0;
insert into private.public_money_fetches (afm, fetched_at)
select distinct afm, now() - interval '2 days' from private.public_money_items;

insert into private.large_debtors (afm, total, state_debt, efka, as_of)
select c.afm, 250000 + (c.ar_gemi % 13) * 10000, 150000, 100000 + (c.ar_gemi % 13) * 10000, '2025-06-30'
from private.gemi_companies c where c.ar_gemi % 29 = 0;

-- Newly registered companies that the radars find.
insert into private.gemi_companies (ar_gemi, afm, name, titles, legal_type, status, is_active, incorporation_date,
                                    kad, kad_descr, street, street_number, zip_code, city, municipality, prefecture,
                                    email)
select 200000000000 + g, lpad((500000000 + g * 104729)::text, 9, '0'),
       'ΝΕΑ ' || upper(k.word) || ' ' || g || ' Ι.Κ.Ε.', array[k.word || ' ' || g], 'ΙΚΕ', 'Ενεργή', true,
       current_date - (g * 3) % 300, array[kc.code], array[kc.descr], 'Ερμού', (g % 90 + 1)::text, '10563',
       pl.town, pl.town, pl.prefecture, 'info@new' || g || '.example.gr'
from generate_series(1, 120) g
join kinds k on k.n = 1 + g % 102
join private.kad_codes kc on kc.code = (select code from private.kad_codes order by code offset (g % 20) limit 1)
join places pl on pl.town = case when g % 3 = 0 then 'Θεσσαλονίκη' else 'Αθήνα' end;

insert into public.gemi_radars (user_id, name, kad, prefectures)
select user_id, 'Νέα εστίαση ' || home, array['56'], array[home] from crew;
insert into private.gemi_lead_states (user_id, ar_gemi, status, favorite, note)
select c.user_id, 200000000000 + g, (array['contacted', 'interested', 'client'])[1 + g % 3], g % 2 = 0, 'Κλήση την Τρίτη'
from crew c, generate_series(1, 120, 17) g;

commit;

-- Marks every page visible, so that reads from an index alone skip the table.
vacuum analyze;
