-- Clusters read from the grid totals agree with clusters grouped from the
-- businesses, whatever changes the catalogue and the teams' work go
-- through; the totals stay equal to a count made afresh; a member sees only
-- the own team's marks.
begin;
select no_plan();

-- Clusters of the same query from the totals and grouped from the businesses
-- (a filter on every kind of web presence leaves the businesses as they are
-- but is not one the totals answer), for each person, box and zoom: 'agree',
-- or the first difference.
create function pg_temp.disagreement() returns text
  language plpgsql
  as $$
declare
  who text;
  box text;
  zoom integer;
  found text;
begin
  foreach who in array array['seller_a', 'seller_b', 'outsider'] loop
    continue when tests.as_user(who, 'select private.current_team()') = 'null';
    foreach box in array array['34, 19, 42, 30', '37.93, 22.5, 41.3, 24.3', '37.9, 23.6, 38.1, 23.8', '37.981, 19, 42, 30'] loop
      foreach zoom in array array[3, 7, 8] loop
        found := tests.as_user(who, format($q$
          with fast as (select * from public.business_clusters(%1$s, %2$s)),
               slow as (select * from public.business_clusters(%1$s, %2$s, p_web => '{ok,dead,platform_only,none}')),
               unmatched as (
                 select f.total from fast f
                 where not exists (select from slow s
                                   where abs(s.lat - f.lat) < 1e-6 and abs(s.lng - f.lng) < 1e-6
                                     and (s.total, s.client, s.rejected, s.new_count) = (f.total, f.client, f.rejected, f.new_count)
                                     and s.business_id is not distinct from f.business_id))
          select case when (select count(*) from fast) = (select count(*) from slow)
                           and not exists (select from unmatched) then 'agree'
                      else format('%%s clusters from the totals, %%s grouped, %%s unmatched',
                                  (select count(*) from fast), (select count(*) from slow),
                                  (select count(*) from unmatched)) end
          $q$, box, zoom));
        if found <> 'agree' then
          return format('%s, box %s, zoom %s: %s', who, box, zoom, found);
        end if;
      end loop;
    end loop;
  end loop;
  return 'agree';
end
$$;

-- Rows of the stored totals and marks that a count made afresh does not
-- give, and the other way round (rows of nothing but zeros aside).
create function pg_temp.drift() returns bigint
  language sql
  as $$
    with on_map as (
      select * from public.businesses where merged_into is null and not do_not_call
    ), counted as (
      select coalesce(category_id, '00000000-0000-0000-0000-000000000000'), cell_lat, cell_lng, is_chain,
             count(*)::integer, sum(lat)::bigint, sum(lng)::bigint
      from (select category_id, private.grid_cell(lat) as cell_lat, private.grid_cell(lng) as cell_lng, is_chain,
                   private.grid_units(lat) as lat, private.grid_units(lng) as lng
            from on_map) b
      group by grouping sets ((category_id, cell_lat, cell_lng, is_chain), (cell_lat, cell_lng, is_chain))
    ), stored as (
      select category_id, cell_lat, cell_lng, is_chain, total, lat_sum, lng_sum from private.grid_totals
      where (total, lat_sum, lng_sum) <> (0, 0, 0)
    ), marked as (
      select s.team_id, private.grid_cell(b.lat), private.grid_cell(b.lng), b.category_id, b.is_chain,
             (count(*) filter (where s.hidden_by_report))::integer,
             coalesce(sum(private.grid_units(b.lat)) filter (where s.hidden_by_report), 0)::bigint,
             coalesce(sum(private.grid_units(b.lng)) filter (where s.hidden_by_report), 0)::bigint,
             (count(*) filter (where not s.hidden_by_report and s.status = 'client'))::integer,
             (count(*) filter (where not s.hidden_by_report and s.status = 'rejected'))::integer
      from on_map b join public.business_status s on s.business_id = b.id
      where s.hidden_by_report or s.status <> 'open'
      group by 1, 2, 3, 4, 5
    ), stored_marks as (
      select team_id, cell_lat, cell_lng, category_id, is_chain, hidden, hidden_lat_sum, hidden_lng_sum, client,
             rejected
      from private.grid_team_marks
      where (hidden, hidden_lat_sum, hidden_lng_sum, client, rejected) <> (0, 0, 0, 0, 0)
    )
    select (select count(*) from ((table counted except table stored) union all (table stored except table counted)) d)
         + (select count(*) from ((table marked except table stored_marks)
                                  union all (table stored_marks except table marked)) d)
  $$;

-- Businesses on the edges of the boxes above, a chain, and a new one.
insert into public.businesses (name, category_id, area_id, lat, lng, is_chain, discovered, first_seen_at)
values ('Άκρη δεξιά', '20000000-0000-4000-8000-000000000002', '10000000-0000-4000-8000-000000000002', 39, 24.27,
        false, false, null),
       ('Άκρη κάτω', '20000000-0000-4000-8000-000000000002', '10000000-0000-4000-8000-000000000002', 38, 22.6,
        false, false, null),
       ('Αλυσίδα', '20000000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000011', 37.99, 23.73,
        true, false, null),
       ('Νέο', '20000000-0000-4000-8000-000000000003', '10000000-0000-4000-8000-000000000002', 40.65, 22.95,
        false, true, now() - interval '2 days');
insert into tests.businesses select 'edge_right', id from public.businesses where name = 'Άκρη δεξιά';
insert into tests.businesses select 'discovered', id from public.businesses where name = 'Νέο';

select is(pg_temp.disagreement(), 'agree', 'clusters agree on the fixture');
select is(pg_temp.drift(), 0::bigint, 'the totals are a fresh count of the fixture');

-- The clusters compared above are read from the totals: a wrong total shows.
update private.grid_totals set total = total + 5 where category_id = '00000000-0000-0000-0000-000000000000';
select isnt(pg_temp.disagreement(), 'agree', 'a wrong total shows in the clusters from the totals');
update private.grid_totals set total = total - 5 where category_id = '00000000-0000-0000-0000-000000000000';

-- Each team counts its own clients and rejections.
insert into public.business_status (business_id, team_id, status)
select b.id, t.id, 'rejected' from tests.businesses b, tests.teams t where b.name = 'thess_pharmacy' and t.name = 'b';
select is(tests.as_user(who, 'select sum(client) || $$/$$ || sum(rejected) from public.business_clusters(34, 19, 42, 30, 7)'),
          counts, description)
from (values ('seller_a', '1/0', 'team a''s clusters count team a''s client'),
             ('seller_b', '1/1', 'team b''s clusters count team b''s client and rejection'),
             ('outsider', '0/0', 'an outsider''s clusters count nobody''s work')) as cases (who, counts, description);

-- Each change, then the same two checks.
create temporary table changes (step integer, description text, statement text);
insert into changes values
  (1, 'a status row changes', format($$update public.business_status set status = 'rejected'
                                        where business_id = %s and team_id = %s$$, tests.b('athens_cafe'), tests.t('b'))),
  (2, 'a status row is added', format($$insert into public.business_status (business_id, team_id, status)
                                         values (%s, %s, 'client')$$, tests.b('thess_pharmacy'), tests.t('a'))),
  (3, 'a report hides a business', format($$insert into public.business_reports (team_id, business_id, kind, created_by)
                                             values (%s, %s, 'closed', %s)$$,
                                          tests.t('a'), tests.b('athens_bakery'), tests.p('seller_a'))),
  (4, 'a hidden business moves', format('update public.businesses set lat = 40.1, lng = 22.1 where id = %s',
                                        tests.b('athens_bakery'))),
  (5, 'a client changes category', format($$update public.businesses set category_id = '20000000-0000-4000-8000-000000000003'
                                            where id = %s$$, tests.b('athens_cafe'))),
  (6, 'a business is merged into another', format('update public.businesses set merged_into = %s where id = %s',
                                                  tests.b('new_cafe'), tests.b('thess_pharmacy'))),
  (7, 'a business goes on the do-not-call list', format('update public.businesses set do_not_call = true where id = %s',
                                                        tests.b('edge_right'))),
  (8, 'the business merged into is deleted', format('delete from public.businesses where id = %s', tests.b('new_cafe'))),
  (9, 'a business with statuses of both teams is deleted',
      format('delete from public.businesses where id = %s', tests.b('athens_cafe'))),
  (10, 'the report is resolved', format('update public.business_reports set resolved_at = now() where business_id = %s',
                                        tests.b('athens_bakery'))),
  (11, 'a status row is deleted', format('delete from public.business_status where business_id = %s and team_id = %s',
                                         tests.b('thess_pharmacy'), tests.t('a'))),
  (12, 'businesses are imported', $$insert into public.businesses (name, category_id, area_id, lat, lng, discovered, first_seen_at)
                                    select 'Εισαγωγή ' || g, '20000000-0000-4000-8000-000000000002',
                                           '10000000-0000-4000-8000-000000000011', 35 + g * 0.37, 20 + g * 0.51,
                                           g % 3 = 0, now() - g * interval '4 days'
                                    from generate_series(1, 20) g$$),
  (13, 'team a works only some categories', $$insert into private.team_interests (team_id, category_id)
                                              select id, '20000000-0000-4000-8000-000000000002' from tests.teams
                                              where name = 'a'$$),
  (14, 'team b is deleted', format('delete from public.teams where id = %s', tests.t('b')));

create function pg_temp.run_changes() returns setof text
  language plpgsql
  as $$
declare
  change record;
begin
  for change in select * from changes order by step loop
    execute change.statement;
    return next is(pg_temp.disagreement(), 'agree', format('clusters agree after step %s: %s', change.step, change.description));
    return next is(pg_temp.drift(), 0::bigint, format('the totals are a fresh count after step %s', change.step));
  end loop;
end
$$;
select * from pg_temp.run_changes();

-- The marks are the team's own.
select is(tests.as_user(who, 'select count(distinct team_id) || $$/$$ || coalesce(bool_and(team_id = private.current_team())::text, $$none$$) from private.grid_team_marks'),
          seen, description)
from (values ('seller_a', '1/true', 'a member reads the own team''s marks only'),
             ('outsider', '0/none', 'an outsider reads no team''s marks')) as cases (who, seen, description);

select * from finish();
rollback;
