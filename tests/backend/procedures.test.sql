-- The remote procedures the clients call: each exists, answers a member of
-- a team in the shape the client reads, and nothing else is callable.
begin;
select no_plan();

select is(array_agg(p.proname::text order by p.proname), array[
  'accept_team_invite', 'activate_admin_mfa', 'appointments_for_route', 'business_assignments_view',
  'business_by_id', 'business_clusters', 'business_debtor', 'business_financials', 'business_gemi',
  'business_gemi_suggestions', 'business_history', 'business_pins', 'business_public_money',
  'business_quality_details', 'business_same_address', 'business_similar', 'businesses_in_bbox',
  'claim_suite_handoff_account', 'corvana_current_config', 'corvana_current_config_revision',
  'create_suite_handoff', 'create_team_invite', 'current_team_interests', 'current_tessaro', 'database_ping',
  'delete_my_account', 'erase_business', 'export_businesses', 'gemi_activity_search', 'gemi_digest_get',
  'gemi_digest_set', 'gemi_lead_update', 'gemi_leads_list', 'gemi_link_decide', 'gemi_options',
  'gemi_radar_delete', 'gemi_radar_save', 'import_csv_businesses', 'is_app_admin', 'mark_do_not_call',
  'mfa_policy', 'my_day', 'my_favorite_businesses', 'my_notifications', 'possible_catalogue_duplicates',
  'register_google_lookup', 'remove_team_member', 'resolve_business_report', 'review_business_submission',
  'review_catalogue_pair', 'search_businesses', 'set_business_assignee', 'set_daily_call_goal',
  'set_google_place_id', 'set_team_interests', 'status_counts', 'submission_matches', 'submit_business',
  'team_area_coverage', 'team_daily_stats', 'team_member_stats', 'team_pipeline', 'today_agenda',
  'undo_business_change', 'unmark_do_not_call', 'update_suite_order_account'],
  'the sixty-six procedures are the public ones')
from pg_proc p
where p.pronamespace = 'public'::regnamespace
  and not exists (select from pg_depend d where d.objid = p.oid and d.deptype = 'e');

-- A registry company linked to the café, with a statement, public money and
-- a place on the large-debtors list; a new company a radar finds.
insert into private.kad_codes values ('56.30', 'Δραστηριότητες παροχής ποτών');
insert into private.gemi_companies (ar_gemi, afm, name, titles, legal_type, kad, kad_descr, street, street_number,
                                    city, prefecture, incorporation_date, branch_list)
values (1, '123456789', 'ΑΥΡΑ Ο.Ε.', '{Καφετέρια Αύρα}', 'ΟΕ', '{56.30}', '{}', 'Ερμού', '1', 'Αθήνα', 'Αττική',
        '2015-01-01', '[{"ar_gemi": 2, "street": "Ερμού"}]'),
       (2, '987654321', 'ΝΕΑ ΑΥΡΑ Ι.Κ.Ε.', '{}', 'ΙΚΕ', '{56.30}', '{}', 'Ερμού', '1', 'Αθήνα', 'Αττική',
        current_date - 10, '[]');
insert into private.financial_statements (ar_gemi, fiscal_year, turnover) values (1, 2023, 120000), (2, 2024, 5000);
insert into private.public_money_items (afm, source, ref, amount) values ('123456789', 'espa', 'E-1', 5000);
insert into private.large_debtors values ('123456789', 300000, 200000, 100000, '2025-06-30');
insert into private.gemi_links (business_id, ar_gemi, confirmed) select id, 1, true from tests.businesses where name = 'athens_bakery';

create function pg_temp.keys(j jsonb) returns text language sql
  as $$ select string_agg(k, ',' order by k) from jsonb_object_keys(j) k $$;

select is(tests.as_user(who, sql), result, sql)
from (values
  ('seller_a', 'select count(*) from public.business_pins(37.9, 23.6, 38.1, 23.8)', '3'),
  ('seller_a', 'select sum(total) || $$/$$ || count(*) from public.business_clusters(34, 19, 42, 30, 7)', '4/2'),
  ('seller_a', 'select sum(total) || $$/$$ || count(*) from public.business_clusters(37.9, 23.6, 38.1, 23.8, 16)', '3/3'),
  ('seller_a', 'select count(*) from public.business_clusters(37.9, 23.6, 38.1, 23.8, 16) where business_id is not null', '3'),
  ('seller_a', 'select pg_temp.keys(b) from public.businesses_in_bbox(37.9, 23.6, 38.1, 23.8) b limit 1',
   'address,appointment_at,appointment_note,area_id,callback_date,category_id,contact_name,contact_phone,contact_role,corrected_phone,deal_stage,deal_value,discovered,email,first_seen_at,google_place_id,id,is_chain,last_called_at,last_called_by,lat,lng,name,notes,phone,social,status,tag_ids,website,website_status'),
  ('seller_a', 'select public.status_counts()::text', '{"new": 0, "open": 3, "total": 4, "client": 1, "rejected": 0}'),
  ('seller_a', 'select public.status_counts(p_statuses => $${client}$$, p_tag_ids => (select array_agg(id) from public.team_tags))::text',
   '{"new": 0, "open": 0, "total": 1, "client": 1, "rejected": 0}'),
  ('seller_a', format('select count(*) from public.business_by_id(%s)', tests.b('athens_cafe')), '1'),
  ('seller_a', format('select count(*) from public.business_by_id(%L)', gen_random_uuid()), '0'),
  ('seller_a', 'select name from public.search_businesses($$φουρν$$, 12)', 'Φούρνος Ήλιος'),
  ('seller_a', 'select count(*) from public.my_favorite_businesses()', '1'),
  ('seller_a', 'select pg_temp.keys(public.my_day())', 'calls_today,clients_week,display_name,goal,won_value_week'),
  ('seller_a', 'select public.my_day() ->> $$calls_today$$', '1'),
  ('seller_a', 'select count(*) from public.today_agenda()', '0'),
  ('seller_a', format('select count(*) from public.business_history(%s)', tests.b('athens_cafe')), '2'),
  ('seller_a', format('select public.mark_do_not_call(%s, $$ζήτησε$$)', tests.b('athens_bakery')), ''),
  ('admin', format('select public.erase_business(%s, $$αίτημα$$)', tests.b('athens_bakery')), ''),
  ('seller_a', format('select public.set_google_place_id(%s, $$ChIJN1t_tDeuEmsRUsoyG83frY4$$)', tests.b('athens_cafe')), ''),
  ('seller_a', format('select public.set_google_place_id(%s, $$bad id$$)', tests.b('athens_cafe')), 'ERROR 22023'),
  ('seller_a', format('select public.register_google_lookup(%s)', tests.b('athens_cafe')), '99'),
  ('seller_a', 'select public.current_team_interests()::text', '[]'),
  ('owner_a', 'select public.set_team_interests($${20000000-0000-4000-8000-000000000001}$$)', ''),
  ('seller_a', 'select public.set_team_interests($${20000000-0000-4000-8000-000000000001}$$)', 'ERROR 42501'),
  ('owner_a', 'select length(public.create_team_invite())', '8'),
  ('seller_a', 'select public.create_team_invite()', 'ERROR 42501'),
  ('outsider', 'select public.accept_team_invite($$NOPE1234$$)', 'ERROR P0001'),
  ('owner_a', format('select public.remove_team_member(%s)', tests.m('seller_a')), ''),
  ('owner_a', format('select public.remove_team_member(%s)', tests.m('owner_a')), 'ERROR 22023'),
  ('owner_a', format('select public.remove_team_member(%s)', tests.m('seller_b')), 'ERROR 42501'),
  ('seller_a', 'select pg_temp.keys(to_jsonb(c)) from public.team_area_coverage() c limit 1',
   'area_id,area_name,assigned_to,clients,rejected,total,touched'),
  ('seller_a', 'select string_agg(display_name || $$:$$ || calls || $$:$$ || is_owner, $$,$$ order by display_name) from public.team_member_stats()',
   'owner_a:0:true,seller_a:1:false'),
  ('owner_a', 'select public.set_daily_call_goal(60)', ''),
  ('owner_a', 'select public.set_daily_call_goal(501)', 'ERROR 22023'),
  ('seller_a', 'select public.set_daily_call_goal(60)', 'ERROR 42501'),
  ('seller_a', 'select pg_temp.keys(to_jsonb(v)) from public.business_assignments_view(true) v',
   'appointment_at,business_id,business_name,callback_date,display_name,notes,status,user_id'),
  ('owner_a', format('select public.set_business_assignee(%s, %s)', tests.b('athens_cafe'), tests.p('owner_a')), ''),
  ('owner_a', format('select public.set_business_assignee(%s, %s)', tests.b('athens_cafe'), tests.p('seller_b')), 'ERROR 22023'),
  ('owner_a', format('select public.set_business_assignee(%s, null)', tests.b('athens_cafe')), ''),
  ('seller_a', format('select pg_temp.keys(public.business_quality_details(%s))', tests.b('athens_cafe')), 'duplicates,reports'),
  ('seller_a', 'select count(*) from public.appointments_for_route(current_date)', '0'),
  ('admin', 'select count(*) from public.possible_catalogue_duplicates()', '0'),
  ('admin', format('select public.review_catalogue_pair(%s, %s, $$merge$$, %s)', tests.b('athens_cafe'), tests.b('new_cafe'), tests.b('new_cafe')),
   'ERROR P0001'),
  ('admin', format('select public.review_catalogue_pair(%s, %s, $$merge$$, %s)', tests.b('athens_cafe'), tests.b('new_cafe'), tests.b('athens_cafe')), ''),
  ('seller_a', 'select count(*) from public.my_notifications(50)', '1'),
  ('seller_a', 'select pg_temp.keys(to_jsonb(n)) from public.my_notifications(50) n',
   'area,business_id,business_name,category,created_at,id,lat,lng,phone,read_at'),
  ('admin', $$select public.import_csv_businesses('[{"name": "Κάβα Νέα", "category": "φουρνος", "area": "ΑΘΗΝΑ", "lat": "37,99", "lng": "23.7"}, {"name": "Χωρίς"}, {"name": "Καφετέρια Αύρα", "category": "Καφετέρια", "area": "Αθήνα", "email": "a@b.gr"}]')::text$$,
   '{"errors": [{"row": 1, "reason": "Άγνωστη κατηγορία"}], "skipped": 1, "updated": 1, "inserted": 1, "unchanged": 0}'),
  ('seller_a', 'select public.import_csv_businesses($$[]$$)', 'ERROR 42501'),
  ('seller_a', 'select pg_temp.keys(public.mfa_policy())', 'admin,required,rollout_pending'),
  ('seller_a', 'select count(*) from public.team_daily_stats(14)', '1'),
  ('seller_a', 'select count(*) from public.team_pipeline()', '0'),
  ('seller_a', 'select pg_temp.keys(public.current_tessaro())', 'email,role,tallibo_customer,team_id,user_id'),
  ('seller_a', 'select public.current_tessaro() ->> $$tallibo_customer$$', 'customer-a'),
  ('seller_a', 'select public.corvana_current_config($$tessaro$$)::text', '{"payload": {"c": "customer-a"}, "revision": 3}'),
  ('seller_a', 'select public.corvana_current_config_revision($$tessaro$$)', '3'),
  ('outsider', 'select public.corvana_current_config_revision($$tessaro$$)', 'null'),
  ('seller_a', format('select public.business_gemi(%s)', tests.b('athens_cafe')), 'null'),
  ('seller_a', format('select ar_gemi || $$ $$ || (reasons ->> $$place$$) from public.business_gemi_suggestions(%s)', tests.b('athens_cafe')), '1 true'),
  ('seller_a', format('select public.gemi_link_decide(%s, 1, true)', tests.b('athens_cafe')), ''),
  ('seller_a', format('select pg_temp.keys(public.business_gemi(%s))', tests.b('athens_bakery')),
   'activity_history,afm,ar_gemi,branch_count,branch_list,capital,capital_currency,capital_extra,capital_guarantee,decisions,gemi_office,incorporation_date,is_active,kad,kad_descr,last_status_change,legal_type,name,objective,status,stocks'),
  ('seller_a', format('select public.business_financials(%s) #>> $${years,0,turnover}$$', tests.b('athens_bakery')), '120000'),
  ('seller_a', format('select public.business_public_money(%s) #>> $${totals,espa}$$', tests.b('athens_bakery')), '1'),
  ('seller_a', format('select public.business_debtor(%s) #>> $${debtor,total}$$', tests.b('athens_bakery')), '300000'),
  ('seller_a', format('select public.business_debtor(%s) ->> $$state$$', tests.b('thess_pharmacy')), 'no_afm'),
  ('seller_a', format('select name || $$ $$ || similarity from public.business_similar(%s)', tests.b('athens_bakery')), 'ΝΕΑ ΑΥΡΑ Ι.Κ.Ε. 100'),
  ('seller_a', format('select name from public.business_same_address(%s)', tests.b('athens_bakery')), 'ΝΕΑ ΑΥΡΑ Ι.Κ.Ε.'),
  ('seller_a', 'select public.gemi_radar_save(null, $$Μπαρ$$, $${56}$$, $${Αττική}$$, $${}$$, true) ->> $$matched$$', '1'),
  ('seller_a', 'select public.gemi_radar_save(null, $$ $$, $${}$$, $${}$$, $${}$$, true)', 'ERROR 22023'),
  ('seller_a', 'select public.gemi_radar_delete(id) from public.gemi_radars', 'null'),
  ('seller_a', 'select public.gemi_lead_update(2, $$contacted$$, true, $$σημείωση$$)', ''),
  ('seller_a', 'select public.gemi_options($${56.30}$$)::text', '{"kad": {"56.30": "Δραστηριότητες παροχής ποτών"}, "legal_types": ["ΙΚΕ", "ΟΕ"], "prefectures": ["Αττική"]}'),
  ('seller_a', 'select id from public.gemi_activity_search($$ποτών$$)', '56.30'),
  ('seller_a', 'select public.gemi_digest_get()', 'null'),
  ('seller_a', 'select public.gemi_digest_set(false)', 'null'),
  ('seller_a', 'select public.is_app_admin()', 'false'),
  ('seller_a', 'select public.database_ping()', 'true')
) as cases (who, sql, result);

-- Calls that depend on earlier ones.
select is(tests.as_user('seller_a', sql, true), result, sql)
from (values
  ('select public.gemi_radar_save(null, $$Μπαρ$$, $${56}$$, $${}$$, $${}$$, true) ->> $$matched$$', '1'),
  ('select public.gemi_lead_update(2, null, true, null)', ''),
  ('select ar_gemi || $$ $$ || status || $$ $$ || favorite || $$ $$ || (reason ->> $$radar$$) from public.gemi_leads_list(null, null, true, $$$$, 1000)',
   '2 new true Ραντάρ seller_a'),
  ('select public.gemi_lead_update(2, $$interested$$, null, $$τηλεφώνησα$$)', ''),
  ('select status || $$ $$ || favorite || $$ $$ || note from public.gemi_leads_list(null, $$interested$$, false, $$νεα$$, 1000)',
   'interested true τηλεφώνησα'),
  ('select public.submit_business($$Καφετέρια Αύρα$$, $$20000000-0000-4000-8000-000000000001$$, $$10000000-0000-4000-8000-000000000011$$, $$Ερμού 5$$, $$210 555 1234$$, $$https://bar.gr$$, 37.98, 23.72) is not null', 'true'),
  ('select public.submit_business($$ΚΑΦΕΤΕΡΙΑ αυρα$$, $$20000000-0000-4000-8000-000000000001$$, $$10000000-0000-4000-8000-000000000011$$, $$Ερμού 5$$, $$$$, $$$$, 37.98, 23.72)', 'ERROR P0001'),
  ('select public.submit_business($$Άλλο$$, $$20000000-0000-4000-8000-000000000001$$, $$10000000-0000-4000-8000-000000000011$$, $$Ερμού 5$$, $$12$$, $$$$, 37.98, 23.72)', 'ERROR 22023'),
  ('select public.submit_business($$Άλλο$$, $$20000000-0000-4000-8000-000000000001$$, $$10000000-0000-4000-8000-000000000011$$, $$Ερμού 5$$, $$$$, $$ftp://x.gr$$, 37.98, 23.72)', 'ERROR 22023')
) as cases (sql, result);
select is(tests.as_user('admin', 'select count(*) from public.business_submissions s, public.submission_matches(s.id) m where m.name = $$Καφετέρια Αύρα$$'), '1',
          'a proposal next to the café with a similar name matches it');
select is(tests.as_user('admin', 'select public.review_business_submission(id, $$approve$$, null, null) from public.business_submissions', true), '',
          'an administrator approves the proposal');
select is(tests.as_user('seller_a', 'select status || $$ $$ || (business_id is not null) from public.business_submissions'), 'approved true',
          'the proposer sees it approved and published');

-- Ten proposals a day.
select is(tests.as_user('seller_b', format('select public.submit_business($$Κατάστημα %s$$, $$20000000-0000-4000-8000-000000000001$$, $$10000000-0000-4000-8000-000000000011$$, $$Ερμού 5$$, $$$$, $$$$, 37.98, 23.72) is not null', n), true),
          case when n <= 10 then 'true' else 'ERROR P0001' end, format('proposal %s of the day', n))
from generate_series(1, 11) n;

-- Invitations: one person, seven days.
create temporary table invite as select tests.as_user('owner_a', 'select public.create_team_invite()', true) as code;
select is(tests.as_user(who, format('select public.accept_team_invite(%L)', lower(code)), true), result, who || ' uses the code')
from invite, (values ('outsider', ''), ('owner_b', 'ERROR P0001')) as cases (who, result);
select is(tests.as_user('outsider', 'select public.current_tessaro() ->> $$team_id$$'), (select id::text from tests.teams where name = 'a'),
          'the newest membership is the current team');

select * from finish();
rollback;
